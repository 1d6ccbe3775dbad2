#pragma once

// Every library loaded from here on comes from the system's own folder: never from the program's
// folder or the current one, where a file of a system library's name may be waiting (a zip
// unpacked in Downloads, a USB stick, a share pupils can write to). Also for the libraries that
// system libraries load on the program's behalf.
void LimitLibrarySearchToTheSystem();
