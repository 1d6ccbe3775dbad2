#include "platform/Form.h"

#include <oleacc.h>

#include "platform/Diagnostics.h"
#include "platform/Exception.h"
#include "platform/win32/Native.h"
#include "platform/win32/WideText.h"

namespace {

constexpr wchar_t FormClass[] = L"KinoloForm";

RECT WindowRectFor(int clientWidth, int clientHeight, DWORD style, DWORD extendedStyle)
{
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    return rect;
}

// Screen readers read a window's description through the system's accessibility proxy; an
// annotation on the window gives it one, spoken after the caption. Without the service (it is
// part of every Windows, but Wine may lack it) the window simply has none.
void DescribeForScreenReaders(HWND window, const std::wstring& description)
{
    // The window's thread is a single-threaded apartment from here on, as the system's open dialog
    // wants it too.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IAccPropServices* annotations = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&annotations))))
        return;
    annotations->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                description.c_str());
    annotations->Release();
}

} // namespace

struct TForm::Window {
    ~Window()
    {
        if (handle != nullptr)
            DestroyWindow(handle);
        if (background != nullptr)
            DeleteObject(background);
    }
    HWND handle = nullptr;
    HBRUSH background = nullptr;
    // Given to the accessibility proxy when a screen reader first asks for the window, so that a
    // start without one loads nothing for it (5-15 ms on the GUI thread under Wine).
    std::wstring description;
    bool described = false;
};

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &windowClass))
        return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

HWND NativeAccess::Handle(const TForm& form) { return form.window->handle; }

LRESULT Guarded(HWND window, const std::function<LRESULT()>& handle, LRESULT fallback)
{
    LRESULT result = fallback;
    const auto work = [&] { result = handle(); };
    if (TForm* form = NativeAccess::FormOf(GetAncestor(window, GA_ROOT))) {
        form->Host().Dispatch(work);
        return result;
    }
    try {
        work();
    } catch (const Exception& error) {
        ReportDiagnostic(TDiagnosticArea::Desktop, "a window of the program failed: " + error.Message);
    }
    return result;
}

TForm* NativeAccess::FormOf(HWND window)
{
    wchar_t className[32] = {};
    if (window == nullptr || GetClassNameW(window, className, 32) == 0 || std::wstring_view(className) != FormClass)
        return nullptr;
    return reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Key preview: a form that asks for it sees every character key typed into any of its windows
// before that window does. One 8-bit character, as the handlers take it; Esc is character 27.
bool NativeAccess::PreviewKey(HWND target, wchar_t character)
{
    TForm* form = FormOf(GetAncestor(target, GA_ROOT));
    // A closed window takes no more keys: the loop may still hold some when it ends.
    if (form == nullptr || form->closed || character > 0xFF || (!form->keyPreview && target != form->window->handle))
        return false;
    bool consumed = false;
    form->host->Dispatch([&] { form->KeyPressed(static_cast<char>(character), consumed); });
    return consumed;
}

namespace {

bool Borderless(HWND window)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    return (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION;
}

} // namespace

LRESULT NativeAccess::FormMessage(TForm& form, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, form.window->background);
        return 1;
    }
    case WM_GETOBJECT:
        if (!form.window->described && !form.window->description.empty())
            DescribeForScreenReaders(window, form.window->description);
        form.window->described = true;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
        // A projector plugged in, a new resolution or scale: a borderless window that is shown
        // takes the changed primary screen, whatever the system suggests, and its form fits its
        // children to it.
        if (IsWindowVisible(window) && Borderless(window)) {
            SetWindowPos(window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            form.ScreenChanged();
        }
        return 0;
    case WM_CLOSE:
        // The window system's close command (Alt+F4, the taskbar) takes the same road as Close,
        // and the form itself decides whether and how the window goes away.
        if (!form.closed)
            form.host->Dispatch([&] { form.Close(); });
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

namespace {

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return Guarded(window, [&] { return NativeAccess::FormMessage(*form, window, message, wParam, lParam); });
}

} // namespace

TForm::TForm(TFormHost* owner, const TFormLayout& layout)
    : TComponent(nullptr, layout.Name), host(owner), window(std::make_unique<Window>()),
      autoSize(layout.AutoSize), keyPreview(layout.KeyPreview)
{
    RegisterWindowClass(FormClass, FormProcedure);
    window->background = CreateSolidBrush(layout.Color);
    window->description = ToWide(layout.AccessibleDescription);
    // Borderless: a popup with no frame, no title bar and no system buttons. Its own taskbar
    // button, since no hidden application window stands in for it.
    const DWORD style = (layout.BorderStyle == bsNone ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN;
    const DWORD extendedStyle = WS_EX_APPWINDOW;
    const RECT outer = WindowRectFor(layout.ClientWidth, layout.ClientHeight, style, extendedStyle);
    // A window placed by default lands at the primary screen's top-left corner, which is (0, 0).
    const int left = layout.Position == poDesigned ? layout.Left : 0;
    const int top = layout.Position == poDesigned ? layout.Top : 0;
    window->handle = CreateWindowExW(extendedStyle, FormClass, ToWide(layout.Caption).c_str(), style, left, top,
                                     outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), this);
    if (window->handle == nullptr)
        throw Exception("the window could not be created (error " + std::to_string(GetLastError()) + ")");
}

TForm::~TForm()
{
    // No message reaches a form that is going away.
    if (window->handle != nullptr)
        SetWindowLongPtrW(window->handle, GWLP_USERDATA, 0);
}

void TForm::RevealWindow()
{
    // A borderless window comes up over the whole primary screen, whatever its children's extent
    // (a sound-only film leaves the panel small): black all over, never a small black rectangle
    // with the desktop around it.
    if (Borderless(window->handle))
        SetWindowPos(window->handle, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // Nothing more to ask for: the shell itself takes a borderless window that covers the whole
    // monitor for a full-screen one, and keeps the taskbar below it while it is in front.
    ShowWindow(window->handle, SW_SHOW);
    SetForegroundWindow(window->handle);
    SetFocus(window->handle);
}

void TForm::HideWindow() { ShowWindow(window->handle, SW_HIDE); }

int TForm::Width() const
{
    RECT rect;
    GetWindowRect(window->handle, &rect);
    return rect.right - rect.left;
}

int TForm::Height() const
{
    RECT rect;
    GetWindowRect(window->handle, &rect);
    return rect.bottom - rect.top;
}

bool TForm::Visible() const { return IsWindowVisible(window->handle) != FALSE; }

void TForm::FitToChildren()
{
    fitting = true;
    RECT extent{};
    bool any = false;
    for (HWND child = GetWindow(window->handle, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0)
            continue;
        RECT bounds;
        GetWindowRect(child, &bounds);
        MapWindowPoints(HWND_DESKTOP, window->handle, reinterpret_cast<POINT*>(&bounds), 2);
        if (any)
            UnionRect(&extent, &extent, &bounds);
        else
            extent = bounds;
        any = true;
    }
    if (any) {
        for (HWND child = GetWindow(window->handle, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT bounds;
            GetWindowRect(child, &bounds);
            MapWindowPoints(HWND_DESKTOP, window->handle, reinterpret_cast<POINT*>(&bounds), 2);
            SetWindowPos(child, nullptr, bounds.left - extent.left, bounds.top - extent.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(window->handle, GWL_STYLE));
        const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(window->handle, GWL_EXSTYLE));
        const RECT outer = WindowRectFor(extent.right - extent.left, extent.bottom - extent.top, style, extendedStyle);
        SetWindowPos(window->handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    fitting = false;
}
