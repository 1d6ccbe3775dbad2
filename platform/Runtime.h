#pragma once

#include <vector>

#include "platform/Types.h"

// The separator this platform writes between folders, the separators it reads as one, and every
// character that ends a folder part (on Windows also the drive's colon).
#ifdef _WIN32
inline constexpr char PathDelim = '\\';
inline constexpr const char* PathSeparators = "\\/";
inline constexpr const char* FolderDelimiters = "\\/:";
#else
inline constexpr char PathDelim = '/';
inline constexpr const char* PathSeparators = "/";
inline constexpr const char* FolderDelimiters = "/";
#endif

// Kept for ParamStr and ParamCount: the command line the program was started with, argument 0
// the full path of the running program file (the application object records it at its start).
void RecordCommandLine(std::vector<AnsiString> arguments);

// The number of arguments after the program's own name.
int ParamCount();
// Argument i of the recorded command line; argument 0 is the full path of the running program
// file. Out of range, or before any was recorded, gives an empty string.
AnsiString ParamStr(int index);

// Everything up to and including the last folder delimiter; empty when there is none.
AnsiString ExtractFilePath(const AnsiString& fileName);
// The path with a separator at its end, unless it already ends in one (an empty path becomes the
// separator alone).
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
// True for an existing file that is not a folder (symbolic links followed). A pipe or a device
// counts as a file: whether it plays is for the player to find out. The test never opens it, so
// it cannot block.
bool FileExists(const AnsiString& fileName);

// True for a path that names the same file wherever the program was started from: on Linux one
// from the root; on Windows one with its drive (C:\films, C:/films), a network path
// (\\server\share\films) or the \\?\ form of either. Never a device's namespace (\\.\) nor a URL.
bool IsFullPath(const AnsiString& path);

// The full path of the running program file as the system reports it, or an empty string.
AnsiString RunningProgramFile();

// A raw command line split the runtime's way: at blanks (any character of code 32 or below)
// outside double quotes, the quotes removed; an empty pair of quotes is an empty argument.
std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine);
