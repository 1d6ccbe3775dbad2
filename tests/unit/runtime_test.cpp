#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Application.h"
#include "platform/Runtime.h"

namespace fs = std::filesystem;

TEST(PathRules, FolderPartAndTrailingSeparator)
{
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

TEST(PathRules, FileExistsHoldsForEveryExistingFileButFolders)
{
    const fs::path dir = fs::temp_directory_path() / ("kinolo-exists-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.avi");
    std::ofstream(dir / "film.avi") << "x";
    std::ofstream(dir / "empty.avi");
    fs::create_symlink(dir / "film.avi", dir / "link.avi");
    fs::create_symlink(dir / "gone.avi", dir / "dangling.avi");
    fs::create_symlink(dir / "loop.avi", dir / "loop.avi");
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);

    const std::pair<const char*, bool> cases[] = {
        {"film.avi", true},     {"empty.avi", true},     {"link.avi", true},   {"folder.avi", false},
        {"missing.avi", false}, {"dangling.avi", false}, {"loop.avi", false},  {"pipe.avi", true},
    };
    for (const auto& [name, exists] : cases)
        EXPECT_EQ(FileExists((dir / name).string()), exists) << name;
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir.string() + "/"));
    fs::remove_all(dir);
}

TEST(CommandLine, ArgumentZeroIsTheRunningProgramFile)
{
    char program[] = "kinolo";
    char first[] = "film.avi";
    char second[] = "ignored.avi";
    char* argv[] = {program, first, second, nullptr};
    TApplication application(3, argv);

    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(ParamStr(1), "film.avi");
    EXPECT_EQ(ParamStr(2), "ignored.avi");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(-1), "");
}

TEST(CommandLine, ArgumentsArePassedOnAsTheShellSplitThem)
{
    char program[] = "./kinolo";
    char spaced[] = "mijn film \"1\".avi";
    char empty[] = "";
    char* argv[] = {program, spaced, empty, nullptr};
    TApplication application(3, argv);

    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), "mijn film \"1\".avi");
    EXPECT_EQ(ParamStr(2), "");
}
