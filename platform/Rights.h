#pragma once

// Kinolo reads one film and writes nothing, so it gives up every other right before anything else
// runs: the kernel then refuses those acts to any code inside the process, such as a crafted film
// that takes over a decoder. On Linux: no files written, made, removed, renamed or linked (but the
// graphics and sound devices), no programs started, no network but a display or sound server
// named by host, no tracing of, or signals to, other processes. On Windows: the mitigations a
// running process can set on itself. What the system does not offer is left out, and a detail line
// says so: giving up a right never keeps a film from playing.
//
// The first act of main, while the process has one thread: on Linux the file rules bind only the
// thread that sets them and the threads it starts afterwards.
void GiveUpUnusedRights();
