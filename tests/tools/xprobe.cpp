// Reads the X screen from outside the program under test: pixel colours and the pointer image.
//   xprobe pixel X Y [X Y ...]      prints "R G B" per point
//   xprobe cursor                   prints "blank" or "visible", then the image size
//   xprobe windows PID              prints the program's outermost viewable windows (not the
//                                   windows inside them), one "id width height" a line
//   xprobe watch MS X Y             samples the pixel every few ms for MS milliseconds and prints
//                                   each colour seen, in order, once per run of equal samples
//   xprobe screensaver              prints the screen saver's state: on, off or disabled
//                                   (disabled: suspended by a client or turned off)
//   xprobe wait-pixel MS X Y R G B TOL   waits until the pixel is within TOL of the colour;
//                                   prints the milliseconds it took, exit 1 on time-out
//   xprobe frames MS MX MY R G B TOL Y CELLS   for MS milliseconds (or until stopped): prints
//                                   "mark T" once the pixel MX MY is within TOL of the colour,
//                                   then "T CODE" whenever the frame number shown changes, read
//                                   as CELLS light/dark cells across the row Y (cell k = bit k);
//                                   T is the monotonic clock in seconds, one line each, flushed
//   xprobe states MS                for MS milliseconds: prints every request a client sends the
//                                   window manager to change a window's _NET_WM_STATE, as
//                                   "state WINDOW add|remove|toggle ATOM [ATOM]", and "map WINDOW"
//                                   when a window is mapped; flushed, one line each
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>

namespace {

struct Rgb {
    int r, g, b;
};

Rgb ReadPixel(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {-1, -1, -1};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)};
}

bool OwnedBy(Display* display, Window window, unsigned long pid)
{
    static const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success)
        return false;
    const bool owned = data != nullptr && count == 1 && format == 32 && *reinterpret_cast<unsigned long*>(data) == pid;
    if (data != nullptr)
        XFree(data);
    return owned;
}

void PrintOutermostWindows(Display* display, Window window, unsigned long pid)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (OwnedBy(display, children[i], pid))
            std::printf("%lu %d %d\n", children[i], attributes.width, attributes.height);
        else
            PrintOutermostWindows(display, children[i], pid);
    }
    if (children != nullptr)
        XFree(children);
}

// A light cell is a set bit; each cell is read at its centre.
long ReadCode(Display* display, int y, int cells)
{
    const int width = DisplayWidth(display, DefaultScreen(display));
    XImage* row = XGetImage(display, DefaultRootWindow(display), 0, y, width, 1, AllPlanes, ZPixmap);
    if (row == nullptr)
        return -1;
    long code = 0;
    for (int k = 0; k < cells; ++k) {
        const unsigned long pixel = XGetPixel(row, (2 * k + 1) * width / (2 * cells), 0);
        const unsigned long light = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
        if (light > 3 * 128)
            code |= 1L << k;
    }
    XDestroyImage(row);
    return code;
}

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a client asks of the window manager reaches whoever listens to the root window's structure
// (Qt sends it so).
void PrintStateRequests(Display* display, int milliseconds)
{
    const Window root = DefaultRootWindow(display);
    const Atom netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XSync(display, False);
    std::printf("watching\n");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const char* const actions[] = {"remove", "add", "toggle"};
    while (std::chrono::steady_clock::now() < end) {
        if (XPending(display) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::printf("map %lu\n", event.xmap.window);
        } else if (event.type == ClientMessage && event.xclient.message_type == netWmState && event.xclient.format == 32) {
            const long action = event.xclient.data.l[0];
            std::printf("state %lu %s", event.xclient.window, action >= 0 && action <= 2 ? actions[action] : "?");
            for (int i = 1; i <= 2; ++i) {
                const Atom atom = static_cast<Atom>(event.xclient.data.l[i]);
                if (atom == None)
                    continue;
                char* name = XGetAtomName(display, atom);
                std::printf(" %s", name != nullptr ? name : "?");
                if (name != nullptr)
                    XFree(name);
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: xprobe pixel X Y [X Y ...] | cursor | screensaver | windows PID | watch MS X Y |"
                         " wait-pixel MS X Y R G B TOL | frames MS MX MY R G B TOL Y CELLS | states MS\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return Usage();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xprobe: cannot open display\n");
        return 3;
    }
    const std::string command = argv[1];
    int status = 0;
    if (command == "pixel" && argc >= 4 && argc % 2 == 0) {
        for (int i = 2; i + 1 < argc; i += 2) {
            const Rgb c = ReadPixel(display, std::atoi(argv[i]), std::atoi(argv[i + 1]));
            std::printf("%d %d %d\n", c.r, c.g, c.b);
        }
    } else if (command == "cursor") {
        int eventBase = 0, errorBase = 0;
        XFixesCursorImage* image = XFixesQueryExtension(display, &eventBase, &errorBase) ? XFixesGetCursorImage(display) : nullptr;
        if (image == nullptr) {
            std::fprintf(stderr, "xprobe: no cursor image\n");
            status = 3;
        } else {
            bool visible = false;
            for (int i = 0; i < image->width * image->height; ++i)
                visible = visible || ((image->pixels[i] >> 24) & 0xFF) != 0;
            std::printf("%s %dx%d\n", visible ? "visible" : "blank", image->width, image->height);
            XFree(image);
        }
    } else if (command == "screensaver") {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info == nullptr || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
            std::fprintf(stderr, "xprobe: no screen saver extension\n");
            status = 3;
        } else {
            std::printf("%s\n", info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
        }
        XFree(info);
    } else if (command == "windows" && argc == 3) {
        PrintOutermostWindows(display, DefaultRootWindow(display), std::strtoul(argv[2], nullptr, 10));
    } else if (command == "watch" && argc == 5) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
        Rgb last{-2, -2, -2};
        while (std::chrono::steady_clock::now() < end) {
            const Rgb c = ReadPixel(display, std::atoi(argv[3]), std::atoi(argv[4]));
            if (c.r != last.r || c.g != last.g || c.b != last.b)
                std::printf("%d %d %d\n", c.r, c.g, c.b);
            last = c;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (command == "wait-pixel" && argc == 9) {
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(std::atoi(argv[2]));
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        const Rgb want{std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
        const int tolerance = std::atoi(argv[8]);
        status = 1;
        for (;;) {
            const Rgb c = ReadPixel(display, x, y);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance && std::abs(c.b - want.b) <= tolerance) {
                std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
                status = 0;
                break;
            }
            if (elapsed > limit) {
                std::printf("%d %d %d\n", c.r, c.g, c.b);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    } else if (command == "frames" && argc == 11) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
        const int markX = std::atoi(argv[3]), markY = std::atoi(argv[4]);
        const Rgb mark{std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
        const int tolerance = std::atoi(argv[8]), y = std::atoi(argv[9]), cells = std::atoi(argv[10]);
        bool marked = false;
        long last = -1;
        while (std::chrono::steady_clock::now() < end) {
            if (!marked) {
                const Rgb c = ReadPixel(display, markX, markY);
                marked = std::abs(c.r - mark.r) <= tolerance && std::abs(c.g - mark.g) <= tolerance &&
                         std::abs(c.b - mark.b) <= tolerance;
                if (marked)
                    std::printf("mark %.4f\n", MonotonicSeconds());
            }
            if (marked) {
                const long code = ReadCode(display, y, cells);
                if (code != last)
                    std::printf("%.4f %ld\n", MonotonicSeconds(), code);
                last = code;
            }
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(marked ? 2 : 1));
        }
    } else if (command == "states" && argc == 3) {
        PrintStateRequests(display, std::atoi(argv[2]));
    } else {
        status = Usage();
    }
    XCloseDisplay(display);
    return status;
}
