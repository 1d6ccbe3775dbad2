#include "platform/Desktop.h"

#include <cstdio>

#include "platform/Diagnostics.h"
#include "platform/win32/Native.h"

#include <commdlg.h>

#include "platform/win32/WideText.h"

namespace {

UINT ToIconFlag(TMessageIcon icon)
{
    switch (icon) {
    case TMessageIcon::Error: return MB_ICONERROR;
    case TMessageIcon::Question: return MB_ICONQUESTION;
    case TMessageIcon::Warning: return MB_ICONWARNING;
    case TMessageIcon::Information: return MB_ICONINFORMATION;
    case TMessageIcon::None: break;
    }
    return 0;
}

// "Label\0pattern;pattern\0...\0\0", as the system's dialog takes its filter.
std::wstring SystemFilter(const std::vector<TFilterEntry>& entries)
{
    std::wstring filter;
    for (const TFilterEntry& entry : entries) {
        filter += ToWide(entry.Label) + L'\0';
        for (std::size_t i = 0; i < entry.Patterns.size(); ++i)
            filter += (i > 0 ? L";" : L"") + ToWide(entry.Patterns[i]);
        filter += L'\0';
    }
    return filter + L'\0';
}

class Win32Desktop final : public TDesktop {
public:
    void ShowMessageBox(const AnsiString& text, const AnsiString& caption, TMessageIcon icon) override
    {
        // The system's box shows the text as it is ("\r\n" is its own line break); a null
        // caption leaves the caption to the system.
        const std::wstring wideText = ToWide(text);
        const std::wstring wideCaption = ToWide(caption);
        MessageBoxW(GetActiveWindow(), wideText.c_str(), caption.empty() ? nullptr : wideCaption.c_str(),
                    MB_OK | ToIconFlag(icon) | MB_SETFOREGROUND);
    }

    std::optional<AnsiString> RunOpenDialog(const TOpenFileRequest& request) override
    {
        const std::wstring title = ToWide(request.Title);
        const std::wstring initialDir = ToWide(request.InitialDir);
        const std::wstring filter = SystemFilter(request.Filters);
        std::wstring fileName(32768, L'\0');
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = GetActiveWindow();
        dialog.lpstrFilter = request.Filters.empty() ? nullptr : filter.c_str();
        dialog.nFilterIndex = static_cast<DWORD>(request.FilterIndex);
        dialog.lpstrFile = fileName.data();
        dialog.nMaxFile = static_cast<DWORD>(fileName.size());
        dialog.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
        dialog.lpstrTitle = title.c_str();
        // No must-exist check: a typed name that names no file comes back as typed.
        dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (request.Sizable ? OFN_ENABLESIZING : 0);
        if (!GetOpenFileNameW(&dialog)) {
            if (const DWORD error = CommDlgExtendedError(); error != 0) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%lx", static_cast<unsigned long>(error));
                ReportDiagnostic(TDiagnosticArea::Desktop, AnsiString("the open dialog failed (error ") + code + ")");
            }
            return std::nullopt;
        }
        fileName.resize(wcslen(fileName.c_str()));
        return FromWide(fileName);
    }

    // Nothing to do: the screen object steps user32's own pointer counter itself.
    void SetPointerBlank(bool /*blank*/) override {}
};

} // namespace

std::unique_ptr<TDesktop> MakePlatformDesktop() { return std::make_unique<Win32Desktop>(); }
