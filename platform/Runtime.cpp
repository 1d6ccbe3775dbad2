/*
 * Holds the recorded command line for ParamStr and ParamCount, and does the path and argument
 * splitting. Queries made before recording see an empty list.
 */
#include "platform/Runtime.h"

namespace {

// The process's own arguments, like the system's argv: one list per program, set at its start.
std::vector<AnsiString>& RecordedCommandLine()
{
    static std::vector<AnsiString> arguments;
    return arguments;
}

} // namespace

void RecordCommandLine(std::vector<AnsiString> arguments) { RecordedCommandLine() = std::move(arguments); }

int ParamCount()
{
    const auto& arguments = RecordedCommandLine();
    return arguments.empty() ? 0 : static_cast<int>(arguments.size()) - 1;
}

AnsiString ParamStr(int index)
{
    const auto& arguments = RecordedCommandLine();
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= arguments.size())
        return {};
    return arguments[static_cast<std::size_t>(index)];
}

AnsiString ExtractFilePath(const AnsiString& fileName)
{
    const std::size_t last = fileName.find_last_of(FolderDelimiters);
    if (last == AnsiString::npos)
        return {};
    // "/films/a.avi" gives "/films/", delimiter kept.
    return fileName.substr(0, last + 1);
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path)
{
    if (!path.empty() && AnsiString(PathSeparators).find(path.back()) != AnsiString::npos)
        return path;
    return path + PathDelim;
}

std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine)
{
    std::vector<AnsiString> arguments;
    std::size_t at = 0;
    // Unsigned, since bytes of UTF-8 letters above 127 could otherwise be negative and count as
    // blanks.
    const auto blank = [&](std::size_t i) { return static_cast<unsigned char>(commandLine[i]) <= ' '; };
    for (;;) {
        while (at < commandLine.size() && blank(at))
            ++at;
        if (at == commandLine.size())
            return arguments;
        AnsiString argument;
        bool quoted = false;
        // Quotes only toggle the state and do not end an argument: a "b c"d gives a and b cd. An
        // unclosed quote runs to the end of the line.
        for (; at < commandLine.size() && (quoted || !blank(at)); ++at) {
            if (commandLine[at] == '"')
                quoted = !quoted;
            else
                argument += commandLine[at];
        }
        arguments.push_back(std::move(argument));
    }
}
