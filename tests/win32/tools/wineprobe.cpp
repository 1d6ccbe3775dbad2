// Reads the windows of other programs on the same Windows (or Wine) desktop, as the system's own
// accessibility tools can: every visible top-level window with its class and title, then each of
// its child controls with its class, id, text and, for lists, their entries. UTF-8, one line each:
//   window <handle> <pid> <class> | <title>
//   child <handle> <id> <class> <shown|hidden> <left> <top> <width> <height> | <text>
// (the child's place on the screen, for a click on it).
//   item <index> | <text>
// "wineprobe close HANDLE" sends a window the system's close command, as the taskbar does.
// "wineprobe run COMMAND_LINE" runs a program, waits for it and prints "exit <code>": the whole
// exit code, which a Linux parent of Wine sees cut to its low 8 bits (msiexec's 1603 as 67).
// "wineprobe describe HANDLE" prints what a screen reader reads of a window through the system's
// accessibility interface: "name | <name>" and "description | <description>".
// "wineprobe mode WIDTH HEIGHT" changes the primary display's mode, as plugging in a projector
// does: the system tells every top-level window (WM_DISPLAYCHANGE).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
    // One line per entry: line breaks inside a text are shown as \n.
    std::string escaped;
    for (char c : narrow) {
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// A window whose program is busy (opening a film, say) does not answer at once: it is asked again
// on the next reading rather than waited for.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &answer))
        return 0;
    return static_cast<LRESULT>(answer);
}

std::wstring Text(HWND window)
{
    const auto length = Ask(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

void Print(const std::string& line)
{
    const std::string withBreak = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), withBreak.data(), static_cast<DWORD>(withBreak.size()), &written, nullptr);
}

BOOL CALLBACK ListChild(HWND child, LPARAM)
{
    const std::wstring className = ClassOf(child);
    RECT place{};
    GetWindowRect(child, &place);
    Print("child " + std::to_string(reinterpret_cast<std::uintptr_t>(child)) + " " +
          std::to_string(GetDlgCtrlID(child)) + " " + Utf8(className) + (IsWindowVisible(child) ? " shown " : " hidden ") +
          std::to_string(place.left) + " " + std::to_string(place.top) + " " + std::to_string(place.right - place.left) +
          " " + std::to_string(place.bottom - place.top) + " | " + Utf8(Text(child)));
    if (_wcsicmp(className.c_str(), L"ComboBox") == 0) {
        const auto count = Ask(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring item(static_cast<std::size_t>(std::max<LRESULT>(0, Ask(child, CB_GETLBTEXTLEN, i, 0))) + 1, L'\0');
            Ask(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
            item.resize(wcslen(item.c_str()));
            Print("item " + std::to_string(i) + " | " + Utf8(item));
        }
    }
    return TRUE;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (!IsWindowVisible(window) || process == GetCurrentProcessId())
        return TRUE;
    Print("window " + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " + std::to_string(process) + " " +
          Utf8(ClassOf(window)) + " | " + Utf8(Text(window)));
    EnumChildWindows(window, ListChild, 0);
    return TRUE;
}

int Describe(HWND window)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* accessible = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                     reinterpret_cast<void**>(&accessible));
    if (FAILED(found)) {
        Print("error | " + std::to_string(static_cast<unsigned long>(found)));
        return 1;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    for (const char* what : {"name", "description"}) {
        BSTR text = nullptr;
        const HRESULT read = std::string(what) == "name" ? accessible->get_accName(self, &text)
                                                         : accessible->get_accDescription(self, &text);
        Print(std::string(what) + " | " + (SUCCEEDED(read) && text != nullptr ? Utf8(text) : ""));
        SysFreeString(text);
    }
    accessible->Release();
    return 0;
}

int Run(const std::wstring& commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring writable = commandLine;
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        Print("error | " + std::to_string(GetLastError()));
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Print("exit " + std::to_string(code));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::string(argv[1]) == "close") {
        const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
        return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "run") {
        // The command line as the system gave it, after "run": wide, so that any name survives.
        int count = 0;
        LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
        return count == 3 ? Run(wide[2]) : 2;
    }
    if (argc == 4 && std::string(argv[1]) == "mode") {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[2]));
        mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[3]));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
        Print("mode " + std::to_string(result));
        return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "describe")
        return Describe(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10))));
    EnumWindows(ListWindow, 0);
    return 0;
}
