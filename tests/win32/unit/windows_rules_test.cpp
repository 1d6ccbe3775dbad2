/*
 * Pins down the path, text, file and error-reporting rules that the Windows side of the program
 * relies on. The path and text tests walk tables of input and expected result, and print the input
 * when a row fails. The file tests work on real files in a temporary folder, which they reach
 * through LocalFilePath and FromWide, so a break in either conversion shows up there as well. The
 * last two tests build an application object, one to learn the running program's path and one to
 * provoke message boxes and read them back from a recording desktop.
 */
#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/Runtime.h"
#include "platform/win32/Native.h"
#include "platform/win32/WideText.h"
#include "RecordingDesktop.h"

TEST(WindowsPaths, FolderPartAndTrailingSeparator)
{
    // The result keeps its closing separator, so a file name can be appended directly. A name
    // without backslash, slash or colon has an empty folder part.
    const std::pair<AnsiString, AnsiString> folders[] = {
        {"C:\\Kinolo\\kinolo.exe", "C:\\Kinolo\\"},
        {"C:\\Kinolo\\films\\les1.mpg", "C:\\Kinolo\\films\\"},
        {"C:kinolo.exe", "C:"},                    // the drive's colon ends a folder part
        {"C:\\Kinolo/films/les1.mpg", "C:\\Kinolo/films/"}, // so does a forward slash
        {"\\\\school\\films\\les1.mpg", "\\\\school\\films\\"},
        {"kinolo.exe", ""},
        {"", ""},
    };
    for (const auto& [path, folder] : folders)
        EXPECT_EQ(ExtractFilePath(path), folder) << path;

    // A closing slash of either kind counts as present and is not doubled. For "C:" the added
    // separator changes the meaning, from the drive's current folder to its root.
    const std::pair<AnsiString, AnsiString> withSeparator[] = {
        {"C:\\Kinolo", "C:\\Kinolo\\"},
        {"C:\\Kinolo\\", "C:\\Kinolo\\"},
        {"C:\\Kinolo/", "C:\\Kinolo/"},
        {"C:", "C:\\"},
        {"", "\\"},
    };
    for (const auto& [path, result] : withSeparator)
        EXPECT_EQ(IncludeTrailingPathDelimiter(path), result) << path;
}

TEST(WindowsPaths, EveryPathIsOpenedAsTheLocalFileOfThatName)
{
    const std::pair<AnsiString, std::wstring> cases[] = {
        {"C:\\Kinolo\\film.avi", L"\\\\?\\C:\\Kinolo\\film.avi"},
        // Device names are plain file names in a folder.
        {"C:\\Kinolo\\CON.avi", L"\\\\?\\C:\\Kinolo\\CON.avi"},
        {"C:\\Kinolo\\nul", L"\\\\?\\C:\\Kinolo\\nul"},
        {"C:\\Kinolo\\films/les1.mpg", L"\\\\?\\C:\\Kinolo\\films\\les1.mpg"},
        {"C:\\Kinolo\\..\\films\\.\\les1.mpg", L"\\\\?\\C:\\films\\les1.mpg"},
        {"C:\\..\\..\\film.avi", L"\\\\?\\C:\\film.avi"},
        {"C:\\Kinolo\\folder.avi\\", L"\\\\?\\C:\\Kinolo\\folder.avi\\"},
        {"\\\\school\\films\\les1.mpg", L"\\\\?\\UNC\\school\\films\\les1.mpg"},
        {"\\\\?\\C:\\Kinolo\\film.avi", L"\\\\?\\C:\\Kinolo\\film.avi"},
        {"\\\\.\\pipe\\film.avi", L"\\\\.\\pipe\\film.avi"}, // never from the program's folder
        {"C:\\Kinolo\\\xc4\xb3sbeer \xe6\x98\xa0\xe7\x94\xbb.avi", L"\\\\?\\C:\\Kinolo\\\x0133sbeer \x6620\x753b.avi"},
    };
    for (const auto& [path, local] : cases)
        EXPECT_EQ(LocalFilePath(path), local) << path;
}

TEST(WindowsPaths, AFullPathHasItsDriveOrItsServer)
{
    // TfMain::FormShow takes its argument as it stands only when this holds, so a true for a
    // relative name would let the current folder decide which film plays.
    const std::pair<AnsiString, bool> cases[] = {
        {"C:\\films\\x.wmv", true},
        {"c:/films/x.wmv", true},
        {"\\\\school\\films\\x.wmv", true},
        {"//school/films/x.wmv", true},
        {"\\\\?\\C:\\films\\x.wmv", true},
        {"\\\\?\\UNC\\school\\films\\x.wmv", true},
        {"\\\\?\\unc\\school\\films\\x.wmv", true},
        // Relative to a drive's current folder, or to the current drive's root: not full.
        {"C:films\\x.wmv", false},
        {"\\films\\x.wmv", false},
        {"films\\x.wmv", false},
        {"", false},
        // Devices and namespaces other than a file system's.
        {"\\\\.\\pipe\\film.avi", false},
        {"\\\\.\\C:\\films\\x.wmv", false},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.wmv", false},
        {"\\\\?\\pipe\\film.avi", false},
        {"\\\\?\\C:/films/x.wmv", false}, // no '/' is a separator after \\?\, so this names no file
        // URLs.
        {"file:///C:/films/x.wmv", false},
        {"file://school/films/x.wmv", false},
        {"http://school/films/x.wmv", false},
    };
    for (const auto& [path, full] : cases)
        EXPECT_EQ(IsFullPath(path), full) << path;
}

TEST(WindowsText, Utf8InsideUtf16AtTheSystemsCalls)
{
    const std::pair<AnsiString, std::wstring> cases[] = {
        {"", L""},
        {"film.avi", L"film.avi"},
        {"\xc4\xb3sbeer \xc3\xbc", L"\x0133sbeer \x00fc"},
        {"\xe6\x98\xa0\xe7\x94\xbb", L"\x6620\x753b"},
        {"\xf0\x9f\x8e\xac", L"\xd83c\xdfac"}, // outside the basic plane: a surrogate pair
    };
    // Each pair has to survive both directions. The invalid byte is tested apart, because U+FFFD
    // converts back to EF BF BD and not to the byte it replaced.
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(ToWide(utf8), utf16) << utf8;
        EXPECT_EQ(FromWide(utf16), utf8) << utf8;
    }
    // A byte that is no UTF-8 is shown as the replacement character, the rest of the name stays.
    EXPECT_EQ(ToWide("a\xff" "b"), L"a\xfffd" L"b");
}

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temporary[MAX_PATH];
        GetTempPathW(MAX_PATH, temporary);
        // GetTempPathW ends its result with a backslash, so the name follows directly. The process
        // id keeps test programs that run at the same time out of each other's folder.
        folder = FromWide(temporary) + "kinolo-test-" + std::to_string(GetCurrentProcessId()) + "\\";
        ASSERT_TRUE(CreateDirectoryW(LocalFilePath(folder).c_str(), nullptr));
    }
    void TearDown() override
    {
        // Entries go in the order they were made, and a folder must be empty when its turn comes.
        // DeleteFileW fails on a folder, which is what leads on to RemoveDirectoryW.
        for (const AnsiString& name : made)
            DeleteFileW(LocalFilePath(folder + name).c_str()) || RemoveDirectoryW(LocalFilePath(folder + name).c_str());
        RemoveDirectoryW(LocalFilePath(folder).c_str());
    }
    void MakeFile(const AnsiString& name)
    {
        // CREATE_NEW fails on a name that is already there, also in other capitals, so a test must
        // use distinct names. With share mode 0 nobody else can open the file until the handle is
        // closed.
        const HANDLE file = CreateFileW(LocalFilePath(folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        CloseHandle(file);
        // Recorded only once the file exists, as a failed assertion above returns from this
        // helper, though not from the test that called it.
        made.push_back(name);
    }
    void MakeFolder(const AnsiString& name)
    {
        ASSERT_TRUE(CreateDirectoryW(LocalFilePath(folder + name).c_str(), nullptr)) << name;
        made.push_back(name);
    }

    AnsiString folder;
    std::vector<AnsiString> made;
};

TEST_F(WindowsFiles, FileExistsHoldsForFilesOfAnyNameButNotForFolders)
{
    MakeFile("film.avi");
    MakeFile("mijn film.avi");
    MakeFile("\xc4\xb3sbeer \xc3\xbc \xe6\x98\xa0\xe7\x94\xbb.avi");
    MakeFile("-streepje.avi");
    MakeFile("CON.avi");
    MakeFolder("folder.avi");
    // No folder "films" is made, so "films\..\film.avi" is found only if the dots are resolved in
    // the name itself. The empty name stands for the test folder, which is no file.
    const std::pair<AnsiString, bool> cases[] = {
        {"film.avi", true},
        {"FILM.AVI", true}, // the system's names are case-blind
        {"mijn film.avi", true},
        {"\xc4\xb3sbeer \xc3\xbc \xe6\x98\xa0\xe7\x94\xbb.avi", true},
        {"-streepje.avi", true},
        {"CON.avi", true},  // a file of that name, not the console
        {"NUL.avi", false}, // nor the null device
        {"folder.avi", false},
        {"nope.avi", false},
        {"films\\..\\film.avi", true},
        {"", false},
    };
    for (const auto& [name, exists] : cases)
        EXPECT_EQ(FileExists(folder + name), exists) << name;
    // Here the whole path is empty, unlike the empty name in the table, which still had the folder
    // in front.
    EXPECT_FALSE(FileExists(""));
}

TEST(WindowsCommandLine, ArgumentZeroIsTheRunningProgramFile)
{
    int argc = 1;
    // A name that is no path at all: the expectations below can hold only if ParamStr(0) does not
    // come from argv.
    char name[] = "whatever";
    char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    const AnsiString program = ParamStr(0);
    EXPECT_EQ(program, RunningProgramFile());
    EXPECT_TRUE(program.ends_with("\\kinolo_windows_unit_tests.exe")) << program;
    EXPECT_TRUE(FileExists(program));
    EXPECT_EQ(ExtractFilePath(program).back(), '\\');
}

TEST(WindowsApplication, ErrorsEscapingAHandlerAreReportedCaptionedWithTheTitle)
{
    RecordingProgram program;
    TApplication& application = program.application;
    RecordingDesktop& seen = program.Seen();

    application.Dispatch([] { throw Exception("Het bestand is beschadigd"); });
    application.Dispatch([] {});
    // The system's own flag values reach the same boxes.
    application.MessageBox("Geen filmpje gekozen...\r\nKinolo wordt nu gesloten...", nullptr, MB_OK | MB_ICONWARNING);

    // Three calls but two boxes, since the handler that raises nothing must add none. The
    // assertion ends the test on another count, because the lines below index both boxes.
    ASSERT_EQ(seen.boxes.size(), 2u);
    // The report closes the error's text with a full stop; text given to MessageBox directly
    // arrives unchanged.
    EXPECT_EQ(seen.boxes[0].Text, "Het bestand is beschadigd.");
    EXPECT_EQ(seen.boxes[0].Caption, "Kinolo");
    EXPECT_EQ(seen.boxes[0].Icon, TMessageIcon::Error);
    EXPECT_EQ(seen.boxes[1].Text, "Geen filmpje gekozen...\r\nKinolo wordt nu gesloten...");
    // A null caption arrives as an empty one and is not replaced by the title.
    EXPECT_EQ(seen.boxes[1].Caption, "");
    EXPECT_EQ(seen.boxes[1].Icon, TMessageIcon::Warning);
}
