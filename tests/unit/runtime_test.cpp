/*
 * Checks the path helpers and the command line functions against tables of input and expected
 * result. The rules on the text of a path need no disk, while the existence check works on a
 * folder of its own that it fills and removes. The command line functions take no argv themselves,
 * so an application is constructed for each case before they are asked.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Application.h"
#include "platform/Runtime.h"

namespace fs = std::filesystem;

TEST(PathRules, FolderPartAndTrailingSeparator)
{
    // The second field is the folder part of the first, the third that folder after the separator
    // is ensured. For "kinolo" there is no separator, so the folder is empty and the third becomes
    // "/". "/opt/kinolo/" ends in one already and gets no second.
    struct Case {
        AnsiString path;
        AnsiString folder;
        AnsiString withSeparator;
    };
    const Case cases[] = {
        {"/opt/kinolo/kinolo", "/opt/kinolo/", "/opt/kinolo/"},
        {"/kinolo", "/", "/"},
        {"kinolo", "", "/"},
        {"", "", "/"},
        {"/opt/kinolo/", "/opt/kinolo/", "/opt/kinolo/"},
        {"/opt/film map/kinolo", "/opt/film map/", "/opt/film map/"},
        {"/opt/kinolo.d/ki\xc3\xabnolo", "/opt/kinolo.d/", "/opt/kinolo.d/"},
        // The backslash is an ordinary character in names here.
        {"/opt/a\\b", "/opt/", "/opt/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(IncludeTrailingPathDelimiter(ExtractFilePath(c.path)), c.withSeparator) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/kinolo"), "/opt/kinolo/");
}

TEST(PathRules, AFullPathBeginsAtTheRoot)
{
    // Only a leading slash makes a path full. A tilde is not expanded, and drive letters,
    // backslashes and URL schemes count as ordinary text.
    const std::pair<AnsiString, bool> cases[] = {
        {"/home/juf/films/les.mp4", true}, {"/", true}, {"//server/films/les.mp4", true},
        {"films/les.mp4", false}, {"./les.mp4", false}, {"../les.mp4", false}, {"", false},
        {"file:///home/juf/les.mp4", false}, {"http://school/les.mp4", false}, {"~/les.mp4", false},
        {"C:\\films\\les.wmv", false}, {"\\\\server\\films\\les.wmv", false},
    };
    for (const auto& [path, full] : cases)
        EXPECT_EQ(IsFullPath(path), full) << path;
}

TEST(PathRules, FileExistsHoldsForEveryExistingFileButFolders)
{
    // The process id keeps simultaneous runs apart, and the removal clears what an interrupted run
    // with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("kinolo-exists-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.avi");
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before the checks.
    std::ofstream(dir / "film.avi") << "x";
    std::ofstream(dir / "empty.avi");
    fs::create_symlink(dir / "film.avi", dir / "link.avi");
    fs::create_symlink(dir / "gone.avi", dir / "dangling.avi");
    // A link to itself can never be resolved, which has to count as not existing and not as an
    // error.
    fs::create_symlink(dir / "loop.avi", dir / "loop.avi");
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);

    const std::pair<const char*, bool> cases[] = {
        {"film.avi", true},     {"empty.avi", true},     {"link.avi", true},   {"folder.avi", false},
        {"missing.avi", false}, {"dangling.avi", false}, {"loop.avi", false},  {"pipe.avi", true},
    };
    for (const auto& [name, exists] : cases)
        EXPECT_EQ(FileExists((dir / name).string()), exists) << name;
    // The empty name is false, and so is the folder's own path with a slash, although that folder
    // exists.
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir.string() + "/"));
    fs::remove_all(dir);
}

TEST(CommandLine, ArgumentsAreTakenAsTheShellSplitThemAndArgumentZeroIsTheProgramFile)
{
    struct Case {
        std::vector<AnsiString> argv; // as the system hands them over, the program's name first
        std::vector<AnsiString> expected; // ParamStr(1) onwards
    };
    const Case cases[] = {
        {{"kinolo", "film.avi", "ignored.avi"}, {"film.avi", "ignored.avi"}},
        {{"./kinolo", "mijn film \"1\".avi", ""}, {"mijn film \"1\".avi", ""}},
        {{"/usr/bin/kinolo"}, {}},
    };
    const AnsiString programFile = fs::read_symlink("/proc/self/exe").string();
    // Taken by value because the application wants writable char pointers and the table is const.
    // The copy lives through the round, so the pointers stay valid.
    for (Case c : cases) {
        std::vector<char*> argv;
        for (AnsiString& argument : c.argv)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        TApplication application(static_cast<int>(c.argv.size()), argv.data());

        EXPECT_EQ(ParamCount(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(ParamStr(0), programFile) << c.argv[0];
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(ParamStr(static_cast<int>(i + 1)), c.expected[i]);
        // One past the last and a negative index both give an empty string. An empty argument, as
        // in the second case, looks the same, so only ParamCount tells them apart.
        EXPECT_EQ(ParamStr(static_cast<int>(c.expected.size() + 1)), "");
        EXPECT_EQ(ParamStr(-1), "");
    }
}
