/*
 * Puts a coloured child window inside the form and asks the system for its place each time instead
 * of keeping a copy. The constructor stores a brush in the window's user data, where the window
 * procedure shared by the panels finds it on each erase. Bounds are read and set in the parent's
 * client coordinates, so values read can go straight back into SetBounds.
 */
#include "platform/Panel.h"

#include "platform/Form.h"
#include "platform/win32/Native.h"

namespace {

constexpr wchar_t PanelClass[] = L"KinoloPanel";

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Guarded(window, [&]() -> LRESULT {
        if (message == WM_ERASEBKGND) {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client,
                     reinterpret_cast<HBRUSH>(GetWindowLongPtrW(window, GWLP_USERDATA)));
            // Nonzero tells the system that the background is done, so it does not erase again.
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    });
}

} // namespace

struct TPanel::Area {
    ~Area()
    {
        // Destroying the form's window destroys its children too, so the handle may already be
        // dead here.
        if (IsWindow(handle))
            DestroyWindow(handle);
        // Only after the window is gone, since its erasing paints with this brush.
        DeleteObject(background);
    }
    HWND handle = nullptr;
    HBRUSH background = nullptr;
};

HWND NativeAccess::Handle(const TPanel& panel) { return panel.area->handle; }

TPanel::TPanel(TForm* owner, const TPanelLayout& layout) : TComponent(owner, layout.Name), form(owner), area(new Area)
{
    RegisterWindowClass(PanelClass, PanelProcedure);
    area->background = CreateSolidBrush(layout.Color);
    // No caption is drawn and the bevel is not framed: the panel is the video's surface, and the
    // stored layouts use neither. It never takes the keyboard: every key goes to the form.
    area->handle = CreateWindowExW(0, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                   layout.Left, layout.Top, layout.Width, layout.Height, NativeHandle(*owner), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(area->handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(area->background));
}

TPanel::~TPanel() { delete area; }

namespace {

RECT BoundsInParent(HWND window)
{
    RECT bounds;
    GetWindowRect(window, &bounds);
    // The two corners are converted as two points: with the parent's client area at screen x 100,
    // a left edge at 130 becomes 30.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

} // namespace

int TPanel::Left() const { return BoundsInParent(area->handle).left; }
int TPanel::Top() const { return BoundsInParent(area->handle).top; }
int TPanel::Width() const
{
    const RECT bounds = BoundsInParent(area->handle);
    return bounds.right - bounds.left;
}
int TPanel::Height() const
{
    const RECT bounds = BoundsInParent(area->handle);
    return bounds.bottom - bounds.top;
}

void TPanel::SetBounds(int left, int top, int width, int height)
{
    MoveWindow(area->handle, left, top, width, height, TRUE);
    form->ChildBoundsChanged();
}
