"""A real X server for the end-to-end tests, and the ways a person reads and drives it."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

XPROBE = os.environ.get("XPROBE", "xprobe")
WIDTH, HEIGHT = 1920, 1080


class XServer:
    """Xvfb on a free display, 1920x1080, kept up until stop() (no reset between clients); also
    on TCP where asked, as a thin client's display is reached."""

    def __init__(self, width=WIDTH, height=HEIGHT, listen_tcp=False):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-listen" if listen_tcp else "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.height = height
        self.env = dict(os.environ, DISPLAY=self.display)
        self.runtime_dir = tempfile.mkdtemp(prefix="kinolo-xdg-")
        os.chmod(self.runtime_dir, 0o700)
        self.env["XDG_RUNTIME_DIR"] = self.runtime_dir
        self.helpers = []

    def run(self, *command, check=True, timeout=10):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, check=check, timeout=timeout)

    def start_helper(self, *command):
        # A session of its own, so that whatever it starts (a bus, an accessibility daemon) is
        # stopped with it.
        helper = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.helpers.append(helper)
        return helper

    def stop(self):
        for helper in self.helpers:
            try:
                os.killpg(helper.pid, signal.SIGTERM)
                helper.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(helper.pid, signal.SIGKILL)
                helper.wait()
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    # Reading the screen.
    def pixel(self, x, y):
        return tuple(int(v) for v in self.run(XPROBE, "pixel", str(x), str(y)).stdout.split())

    def wait_pixel(self, x, y, colour, tolerance=90, timeout_ms=10000):
        """Milliseconds until the pixel shows the colour, or None."""
        result = self.run(XPROBE, "wait-pixel", str(timeout_ms), str(x), str(y), *map(str, colour), str(tolerance),
                          check=False, timeout=timeout_ms / 1000 + 5)
        return int(result.stdout) if result.returncode == 0 else None

    def watch_pixel(self, x, y, milliseconds):
        """Starts sampling a pixel in the background; the result's communicate() gives the colours."""
        return subprocess.Popen([XPROBE, "watch", str(milliseconds), str(x), str(y)], env=self.env,
                                stdout=subprocess.PIPE, text=True)

    def watch_frames(self, milliseconds, cells):
        """Starts reading the frame numbers of a numbered film off the screen in the background
        (a red mark in the top-left corner, the number in cells along the bottom eighth); the
        result goes to frame_numbers()."""
        return subprocess.Popen([XPROBE, "frames", str(milliseconds), "40", "40", "255", "0", "0", "70",
                                 str(self.height * 15 // 16), str(cells)], env=self.env, stdout=subprocess.PIPE, text=True)

    def watch_state_requests(self, milliseconds):
        """Starts listing, in the background, what clients ask the window manager of their windows'
        _NET_WM_STATE; the listing has begun once this returns. stop_watching() gives its lines."""
        watcher = subprocess.Popen([XPROBE, "states", str(milliseconds)], env=self.env, stdout=subprocess.PIPE, text=True)
        watcher.stdout.readline()
        return watcher

    @staticmethod
    def stop_watching(watcher):
        watcher.terminate()
        return watcher.communicate(timeout=10)[0].splitlines()

    @staticmethod
    def frame_numbers(watcher, timeout=30):
        """The frame numbers shown, in the order they appeared."""
        return XServer.frame_numbers_in(watcher.communicate(timeout=timeout)[0])

    @staticmethod
    def frame_numbers_in(output):
        """The frame numbers in a watcher's output (a reading without the always-light first cell is
        not a number)."""
        codes = [int(line.split()[1]) for line in output.splitlines() if not line.startswith("mark")]
        return [code >> 1 for code in codes if code & 1]

    def pointer_blank(self):
        return self.run(XPROBE, "cursor").stdout.startswith("blank")

    def paint_root(self, colour="#336699"):
        self.run("xsetroot", "-solid", colour)

    def clipboard(self):
        return self.run("xclip", "-selection", "clipboard", "-o", check=False).stdout

    # Driving it with real input.
    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def move_pointer(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y))

    def click(self, button=1):
        self.run("xdotool", "click", str(button))

    def visible_windows(self, pid):
        """The program's own top-level windows on screen (not the video windows inside them)."""
        lines = self.run(XPROBE, "windows", str(pid), check=False).stdout.splitlines()
        return [line.split()[0] for line in lines]

    def wait_windows(self, pid, timeout=10, closed=()):
        """The program's windows once there are some, leaving out those it was told to close."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = [w for w in self.visible_windows(pid) if w not in closed]
            if windows:
                return windows
            time.sleep(0.05)
        return []

    def describe_window(self, window):
        """The window's id, size, class, name and type, for a report."""
        size = self.run("xwininfo", "-id", window, check=False).stdout
        size = " ".join(line.split(":")[1].strip() for line in size.splitlines() if line.strip().startswith(("Width", "Height")))
        properties = self.run("xprop", "-id", window, "WM_CLASS", "WM_NAME", "_NET_WM_WINDOW_TYPE", check=False).stdout
        return f"{window} {size} " + "; ".join(line.strip() for line in properties.splitlines())

    def window_name(self, window):
        return self.run("xdotool", "getwindowname", window, check=False).stdout.strip()

    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", window, check=False)

    def focus_root(self):
        """The keyboard to whichever window is under the pointer, as on a fresh X server."""
        root = self.run("xwininfo", "-root", "-int").stdout.split("Window id:")[1].split()[0]
        # Not waited for: a window manager (openbox) moves the focus on from the root to a window
        # of its own at once, and hands it to the next new window itself, so a wait for the root
        # to keep it passes only when xdotool looks before the manager acts, and otherwise waits
        # out xdotool's 15 s. The focus is set once xdotool has ended.
        self.run("xdotool", "windowfocus", root, check=False)


class ProgramFolder:
    """A temporary program folder: the built program with the test films beside it."""

    def __init__(self, program, films, name="kinolo"):
        self.path = Path(tempfile.mkdtemp(prefix="kinolo-app-"))
        self.program = self.path / name
        shutil.copy2(program, self.program)
        for film in Path(films).iterdir():
            target = self.path / film.name
            if film.is_dir():
                target.mkdir()
            else:
                shutil.copy2(film, target)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
