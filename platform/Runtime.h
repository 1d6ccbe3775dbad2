#pragma once

#include "platform/Types.h"

// The separator this platform writes between folders, and every character that ends a folder part.
#ifdef _WIN32
inline constexpr char PathDelim = '\\';
inline constexpr const char* FolderDelimiters = "\\:";
#else
inline constexpr char PathDelim = '/';
inline constexpr const char* FolderDelimiters = "/";
#endif

// The number of arguments after the program's own name.
int ParamCount();
// Argument i of the command line the application object was started with; argument 0 is the full
// path of the running program file. Out of range gives an empty string.
AnsiString ParamStr(int index);

// Everything up to and including the last folder delimiter; empty when there is none.
AnsiString ExtractFilePath(const AnsiString& fileName);
// The path with a separator at its end (an empty path becomes the separator alone).
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
// True for an existing file that is not a folder (symbolic links followed). A pipe or a device
// counts as a file: whether it plays is for the player to find out. The test never opens it, so
// it cannot block.
bool FileExists(const AnsiString& fileName);

// The full path of the running program file as the system reports it, or an empty string.
AnsiString RunningProgramFile();
