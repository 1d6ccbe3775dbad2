"""On a Wayland desktop: headless sway with a bar, headless weston with its panel, and mutter
(GNOME's compositor) and KWin (KDE's) each nested in an X server, all with XWayland, as Debian's and Ubuntu's Wayland
sessions have them. The program runs natively (Qt's Wayland platform, the picture rendered by the
media core into memory), with and without an X server beside it, and through XWayland where it is
asked to. Under sway the screen is read with grim, the window state with swaymsg, keys come from
wtype; weston takes no keys from outside and is read with its screenshooter; mutter and KWin are
read and driven through the X server each runs in. sway refuses to run as root, so as root the compositors
and the program run as "nobody"."""
import contextlib
import glob
import json
import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import CORNERS, END_TIME_SCALE, FILMS, PROGRAM, RED, REPEATED_STARTS, near
from screen_change_test import FOLLOW_BOUND_S, picture
from xsession import HEIGHT, WIDTH, ProgramFolder, XServer

SWAY_CONFIG = f"""xwayland enable
output HEADLESS-1 resolution {WIDTH}x{HEIGHT}
bar {{
  position top
  status_command while true; do date; sleep 1; done
}}
"""
# Blue behind the panel, so that a window that is not full screen shows.
WESTON_CONFIG = """[core]
idle-time=0
[shell]
panel-position=top
background-color=0xff0000ff
"""

# Where a pointer test puts the pointer: in the quadrant film's red quarter.
POINTER_SPOT = (WIDTH // 4, HEIGHT // 4)


@contextlib.contextmanager
def machine_under_load():
    """Two busy processes alongside, as on a school machine doing other work."""
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
    try:
        yield
    finally:
        for process in load:
            process.kill()
            process.wait()


class WaylandDesktop(unittest.TestCase):
    """A compositor of the subclass's, run with the program as an unprivileged user."""
    compositor = None

    @classmethod
    def setUpClass(cls):
        # Its own user and group, no others: sway will not run with root's.
        cls.as_user = {"user": "nobody", "group": "nogroup", "extra_groups": []} if os.getuid() == 0 else {}
        cls.user = cls.as_user.get("user")
        cls.base = Path(tempfile.mkdtemp(prefix=f"kinolo-{cls.compositor}-"))
        cls.base.chmod(0o755)
        cls.runtime = cls.base / "runtime"
        cls.runtime.mkdir(mode=0o700)
        if cls.user:
            shutil.chown(cls.runtime, cls.user)
        cls.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(cls.runtime),
                   "XDG_RUNTIME_DIR": str(cls.runtime)}
        if "suppressions=" in os.environ.get("LSAN_OPTIONS", ""):
            # The sanitizer build's suppressions must be readable by that user too.
            readable = cls.base / "lsan.supp"
            shutil.copy(os.environ["LSAN_OPTIONS"].split("suppressions=")[1].split(":")[0], readable)
            readable.chmod(0o644)
            cls.env["LSAN_OPTIONS"] = f"suppressions={readable}"
            # Memory errors are looked for here as everywhere, leaks not: Qt's Wayland platform
            # leaves objects to the process's end in ways that vary from run to run (seen: its
            # start-up bindings, activation tokens, a keyboard's compose table, a closed dialog's
            # surface). Our own code's leaks are the X11 modules' to find; the one part only this
            # module runs, the render thread's buffers, is owned by unique_ptr.
            cls.env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        cls.start_compositor()
        cls.folder = ProgramFolder(PROGRAM, FILMS)
        for path in [cls.folder.path, *cls.folder.path.iterdir()]:
            path.chmod(0o755)

    @classmethod
    def tearDownClass(cls):
        os.killpg(cls.server.pid, 15)
        cls.server.wait(10)
        cls.folder.remove()
        shutil.rmtree(cls.base, ignore_errors=True)

    @classmethod
    def config_file(cls, text):
        config = cls.base / "config"
        config.write_text(text)
        config.chmod(0o644)
        return config

    @classmethod
    def start_server(cls, command, ready, timeout=15, display=None, log=None):
        env = cls.env if display is None else dict(cls.env, DISPLAY=display)
        with open(log or os.devnull, "wb") as output:
            cls.server = subprocess.Popen(command, env=env, **cls.as_user, cwd=str(cls.runtime),
                                          stdout=output, stderr=output, start_new_session=True)
        deadline = time.monotonic() + timeout
        while not ready():
            if time.monotonic() > deadline or cls.server.poll() is not None:
                # Not left behind for the rest of the run: a class that cannot start is not torn down.
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(cls.server.pid, signal.SIGKILL)
                cls.server.wait()
                raise RuntimeError(f"{command[0]} did not start")
            time.sleep(0.1)

    def run_as_user(self, *command, cwd=None):
        return subprocess.run(command, env=self.env, **self.as_user, capture_output=True, timeout=10, cwd=cwd)

    def wait_film_fills_output(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(near(colour, wanted) for colour, (_, wanted) in zip(self.corners(), CORNERS)):
                return True
            time.sleep(0.1)
        return False

    def pixels(self, points):
        return [self.pixel(x, y) for x, y in points]

    def corners(self):
        return [self.pixel(x, y) or (0, 0, 0) for (x, y), _ in CORNERS]

    def start(self, *arguments, extra_env=None, x_server=True):
        env = dict(self.env, **(extra_env or {}))
        if not x_server:
            del env["DISPLAY"]
        log = tempfile.TemporaryFile()
        process = subprocess.Popen([str(self.folder.program), *arguments], env=env, **self.as_user, cwd=str(self.base),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.addCleanup(self.stop, process, log)
        return process, log

    @staticmethod
    def stop(process, log):
        if process.poll() is None:
            process.kill()
            process.wait()
        log.close()

    @staticmethod
    def output(log):
        log.seek(0)
        return log.read().decode(errors="replace")

    def assert_ends_with_zero(self, process, log, timeout=5):
        try:
            status = process.wait(timeout * END_TIME_SCALE)
        except subprocess.TimeoutExpired:
            status = None
        self.assertEqual(status, 0, f"{self.windows_report()}\n{self.output(log)}")

    def windows_report(self):
        """What the compositor says of the program's windows, for a failure's message."""
        return ""

    def assert_sigterm_ends_it_promptly(self, process, log):
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        self.assert_ends_with_zero(process, log, timeout=2)
        self.assertLess(time.monotonic() - started, 2 * END_TIME_SCALE)

    def assert_output_stays_black(self, process, log):
        deadline = time.monotonic() + 10
        points = [(8, 8), (WIDTH - 9, 8), (8, HEIGHT - 9), (WIDTH - 9, HEIGHT - 9), (WIDTH // 2, HEIGHT // 2)]
        while time.monotonic() < deadline and not all(near(self.pixel(x, y) or (255,) * 3, (0, 0, 0), 10)
                                                       for x, y in points):
            time.sleep(0.1)
        time.sleep(1.0)
        shown = dict(zip(points, self.pixels(points)))
        self.assertTrue(all(near(colour or (255,) * 3, (0, 0, 0), 10) for colour in shown.values()),
                        f"{shown}, {'running' if process.poll() is None else 'ended'}\n{self.output(log)}")


SWAY_TOOLS = shutil.which("sway") and shutil.which("grim") and shutil.which("wtype")


class SwayDesktop(WaylandDesktop):
    """Headless sway with its bar and XWayland, read with grim and swaymsg, keys from wtype."""
    compositor = "sway"

    @classmethod
    def start_compositor(cls):
        cls.env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        config = cls.config_file(SWAY_CONFIG)
        cls.start_server(["sway", "-c", str(config)],
                         lambda: list(cls.runtime.glob("sway-ipc.*.sock")) and (cls.runtime / "wayland-1").exists())
        cls.sway = cls.server
        cls.env["SWAYSOCK"] = str(next(cls.runtime.glob("sway-ipc.*.sock")))
        cls.env["WAYLAND_DISPLAY"] = "wayland-1"
        # The X display sway's XWayland serves is the one it gives the programs it starts.
        display_file = cls.runtime / "display"
        cls.swaymsg("exec", f"printenv DISPLAY > {display_file}")
        deadline = time.monotonic() + 15
        while not display_file.exists() or not display_file.read_text().strip():
            if time.monotonic() > deadline:
                raise RuntimeError("sway's XWayland has no display")
            time.sleep(0.1)
        cls.env["DISPLAY"] = display_file.read_text().strip()

    @classmethod
    def swaymsg(cls, *arguments):
        return subprocess.run(["swaymsg", *arguments], env=cls.env, **cls.as_user, capture_output=True, text=True,
                              timeout=10).stdout

    def pixel(self, x, y):
        ppm = self.run_as_user("grim", "-t", "ppm", "-g", f"{x},{y} 1x1", "-").stdout
        return tuple(ppm[-3:]) if len(ppm) >= 3 else None

    def kinolo_windows(self):
        """The program's windows in sway's tree (native ones by app id, XWayland ones by class)."""
        found = []
        stack = [json.loads(self.swaymsg("-t", "get_tree") or "{}")]
        while stack:
            node = stack.pop()
            if node.get("app_id") == "kinolo" or (node.get("window_properties") or {}).get("class") == "kinolo":
                found.append(node)
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def kinolo_window(self):
        windows = self.kinolo_windows()
        return windows[0] if windows else {}

    def windows_report(self):
        return "windows: " + ", ".join(
            f"{window.get('id')} {window.get('name')!r} focused={window.get('focused')} "
            f"visible={window.get('visible')} rect={window.get('rect')}" for window in self.kinolo_windows())

    def key(self, name):
        self.run_as_user("wtype", "-s", "600", "-k", name)

    def end_with_escape(self, process, log):
        self.key("Escape")
        self.assert_ends_with_zero(process, log)

    def assert_fills_output_full_screen(self, process, log):
        filled = self.wait_film_fills_output()
        window = self.kinolo_window()
        self.assertTrue(filled, f"{self.corners()} "
                                f"mode {window.get('fullscreen_mode')} {window.get('rect')}\n{self.output(log)}")
        self.assertEqual(window.get("fullscreen_mode"), 1, self.output(log))

    def wait_for_window(self, wanted, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.kinolo_windows()
            if wanted(windows):
                return windows
            time.sleep(0.1)
        return self.kinolo_windows()


@unittest.skipUnless(SWAY_TOOLS, "needs sway, grim, wtype")
class UnderSway(SwayDesktop):
    def test_the_film_fills_the_output_above_the_bar_natively_and_through_xwayland(self):
        cases = {
            "natively, an X server beside": ({}, True, None),
            "natively, no X server at all": ({}, False, None),
            "the session asking Qt for Wayland": ({"QT_QPA_PLATFORM": "wayland"}, True, None),
            "through XWayland, asked for": ({"QT_QPA_PLATFORM": "xcb"}, True, "class"),
        }
        for name, (extra_env, x_server, kind) in cases.items():
            with self.subTest(name):
                process, log = self.start("quadrants.avi", extra_env=extra_env, x_server=x_server)
                self.assert_fills_output_full_screen(process, log)
                native = "app_id" in self.kinolo_window() and self.kinolo_window()["app_id"] == "kinolo"
                self.assertEqual(native, kind is None, self.kinolo_window())
                self.end_with_escape(process, log)

    def test_a_native_window_asks_for_full_screen_only_before_its_first_picture(self):
        # Asked again once its pictures were coming, sway began one more round of configures and
        # held back what was painted meanwhile: a 1080p film's first three pictures never showed.
        process, log = self.start("quadrants.avi", extra_env={"WAYLAND_DEBUG": "client"}, x_server=False)
        filled = self.wait_film_fills_output()
        self.end_with_escape(process, log)
        self.assertTrue(filled, self.corners())
        requests = [line for line in self.output(log).splitlines() if " -> " in line]
        first_picture = next((n for n, line in enumerate(requests) if ".attach(wl_buffer" in line), len(requests))
        self.assertLess(first_picture, len(requests), "no picture was ever attached")
        late = [line for line in requests[first_picture:] if ".set_fullscreen(" in line]
        self.assertEqual(late, [], "full screen asked for again after the first picture")

    def test_the_picture_follows_a_new_mode_and_a_new_scale_natively_and_through_xwayland(self):
        cases = [("natively", {}, ("mode", "1280x720"), (1280, 720)),
                 ("natively", {}, ("scale", "2"), (WIDTH // 2, HEIGHT // 2)),
                 ("through XWayland", {"QT_QPA_PLATFORM": "xcb"}, ("mode", "1280x720"), (1280, 720)),
                 ("through XWayland", {"QT_QPA_PLATFORM": "xcb"}, ("scale", "2"), (WIDTH // 2, HEIGHT // 2))]
        for way, extra_env, change, (width, height) in cases:
            with self.subTest(way=way, change=change):
                process, log = self.start("quadrants.avi", extra_env=extra_env)
                try:
                    self.assert_fills_output_full_screen(process, log)
                    self.swaymsg("output", "HEADLESS-1", *change)
                    points = picture(width, height)
                    started = time.monotonic()
                    while time.monotonic() < started + FOLLOW_BOUND_S and not (
                            self.kinolo_window().get("rect", {}).get("width") == width and
                            all(near(self.pixel(x, y) or (0, 0, 0), colour) for (x, y), colour in points)):
                        time.sleep(0.02)
                    took = time.monotonic() - started
                    shown = [((x, y), self.pixel(x, y)) for (x, y), _ in points]
                    self.assertLess(took, FOLLOW_BOUND_S, f"{shown} {self.windows_report()}\n{self.output(log)}")
                    print(f"wayland_test: {way}, {' '.join(change)}: followed in {took:.2f} s")
                    self.assertEqual(self.kinolo_window().get("fullscreen_mode"), 1, self.windows_report())
                    self.end_with_escape(process, log)
                finally:
                    self.swaymsg("output", "HEADLESS-1", "mode", f"{WIDTH}x{HEIGHT}", "scale", "1")

    def test_every_start_fills_the_output_above_the_bar_even_under_load(self):
        with machine_under_load():
            for way, extra_env in [("natively", {}), ("through XWayland", {"QT_QPA_PLATFORM": "xcb"})]:
                for start in range(REPEATED_STARTS):
                    with self.subTest(way=way, start=start):
                        process, log = self.start("quadrants.avi", extra_env=extra_env)
                        self.assert_fills_output_full_screen(process, log)
                        self.end_with_escape(process, log)

    def test_a_film_with_only_sound_keeps_the_whole_output_black(self):
        process, log = self.start("sound-only.mp3")
        self.assert_output_stays_black(process, log)
        self.end_with_escape(process, log)

    def test_the_warning_and_the_dialog_appear_and_answer_natively(self):
        process, log = self.start("garbage.avi", x_server=False)
        windows = self.wait_for_window(lambda found: len(found) == 1)
        self.assertEqual(len(windows), 1, self.output(log))
        self.assertNotEqual(windows[0].get("fullscreen_mode"), 1, "the box came up full screen")
        self.key("Return")
        self.assert_ends_with_zero(process, log)
        self.assertIn("garbage.avi' could not be opened", self.output(log))

        process, log = self.start(x_server=False)
        dialog = self.wait_for_window(lambda found: len(found) == 1)
        self.assertEqual(len(dialog), 1, self.output(log))
        time.sleep(0.5)
        self.key("Escape")
        box = self.wait_for_window(lambda found: len(found) == 1 and found[0]["id"] != dialog[0]["id"])
        self.assertEqual(len(box), 1, self.output(log))
        self.assertNotEqual(box[0]["id"], dialog[0]["id"], "the dialog did not give way to the box")
        self.key("Return")
        self.assert_ends_with_zero(process, log)

    def test_the_program_ends_promptly_after_every_warning_natively(self):
        # Qt's Wayland platform now and then deadlocks in its own teardown (up to one end in ten
        # here); the program must end all the same.
        for start in range(REPEATED_STARTS // 2):
            with self.subTest(start=start):
                process, log = self.start("garbage.avi", x_server=False)
                self.wait_for_window(lambda found: len(found) == 1)
                self.key("Return")
                self.assert_ends_with_zero(process, log, timeout=3)

    def test_sigterm_ends_a_playing_film_promptly(self):
        process, log = self.start("quadrants.avi", x_server=False)
        self.assert_fills_output_full_screen(process, log)
        self.assert_sigterm_ends_it_promptly(process, log)


def weston_major_version():
    try:
        out = subprocess.run(["weston", "--version"], capture_output=True, text=True, timeout=10).stdout
        return int(out.split()[1].split(".")[0])
    except (OSError, subprocess.SubprocessError, IndexError, ValueError):
        return None


# weston 14 (Debian 13) headless has no input device and so no seat: it activates no window and
# keeps a full-screen one it never activated below its panel; weston 10 (Debian 12) raises it all
# the same. On its X11 backend, in an X server of the test's own, weston 14 has a seat and all of
# these tests pass (tried by hand); there weston 10 once showed its pointer's arrow at (0, 0) over
# the film in a CI run, as a nested compositor does before any pointer motion reaches it, and once
# the X pointer has moved it draws no arrow at all, so it cannot test the hidden pointer either.
# weston runs here headless, where it was seen to work; mutter covers a nested compositor.
@unittest.skipUnless(shutil.which("weston") and shutil.which("weston-screenshooter"), "needs weston")
@unittest.skipUnless((weston_major_version() or 0) <= 10, "headless weston 14 keeps an unfocused full-screen window below its panel")
class UnderWeston(WaylandDesktop):
    """weston's desktop shell, its panel at the top. It takes no keys from outside: every run is
    ended by SIGTERM, as a desktop ends it when the session ends."""
    compositor = "weston"

    @classmethod
    def start_compositor(cls):
        config = cls.config_file(WESTON_CONFIG)
        log = cls.weston_log = cls.runtime / "weston.log"
        # XWayland's socket goes there, which an X server made by the system (or an earlier test)
        # would have created.
        x11_sockets = Path("/tmp/.X11-unix")
        if not x11_sockets.exists():
            x11_sockets.mkdir()
            x11_sockets.chmod(0o1777)
        # --debug lets the screenshooter read the output; the window manager's own log says how it
        # took each X11 window (a failure quotes it).
        cls.start_server(["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={WIDTH}",
                          f"--height={HEIGHT}", "--xwayland", "--socket=wayland-1", f"--config={config}", "--debug",
                          f"--log={log}", "--logger-scopes=log,xwm-wm-x11"],
                         lambda: (cls.runtime / "wayland-1").exists() and log.exists()
                         and re.search(r"xserver listening on display (:\d+)", log.read_text()))
        cls.env["WAYLAND_DISPLAY"] = "wayland-1"
        cls.env["DISPLAY"] = re.search(r"xserver listening on display (:\d+)", log.read_text()).group(1)

    def screenshot(self):
        """The whole output as rows of RGB bytes."""
        for old in glob.glob(str(self.runtime / "wayland-screenshot-*.png")):
            os.remove(old)
        self.run_as_user("weston-screenshooter", cwd=str(self.runtime))
        shots = glob.glob(str(self.runtime / "wayland-screenshot-*.png"))
        if not shots:
            return None
        return subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", shots[0], "-f", "rawvideo",
                               "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=10).stdout

    def pixel(self, x, y):
        return self.pixels([(x, y)])[0]

    def pixels(self, points):
        shot = self.screenshot()
        if not shot or len(shot) < WIDTH * HEIGHT * 3:
            return [None] * len(points)
        return [tuple(shot[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]) for x, y in points]

    def corners(self):
        return [colour or (0, 0, 0) for colour in self.pixels([point for point, _ in CORNERS])]

    def window_manager_lines(self, count=20):
        """The last of what weston's X11 window manager did with windows' state and mapping."""
        lines = self.weston_log.read_text(errors="replace").splitlines()
        wanted = ("_NET_WM_STATE", "MAP_REQUEST", "map shell surface")
        return "\n".join([line for line in lines if any(word in line for word in wanted)][-count:])

    def assert_fills_output(self, process, log):
        self.assertTrue(self.wait_film_fills_output(),
                        f"{self.corners()}\n{self.output(log)}\n{self.window_manager_lines()}")

    def test_the_film_fills_the_output_above_the_panel_natively_and_through_xwayland(self):
        cases = {
            "natively, no X server at all": ({}, False),
            "natively, an X server beside": ({}, True),
            "through XWayland, asked for": ({"QT_QPA_PLATFORM": "xcb"}, True),
        }
        for name, (extra_env, x_server) in cases.items():
            with self.subTest(name):
                process, log = self.start("quadrants.avi", extra_env=extra_env, x_server=x_server)
                self.assert_fills_output(process, log)
                self.assert_sigterm_ends_it_promptly(process, log)

    def test_every_start_through_xwayland_fills_the_output_even_under_load(self):
        # Natively the full-screen request comes with the window's first frame; through XWayland
        # the window manager may have placed the window before it asks for the screen.
        with machine_under_load():
            for start in range(REPEATED_STARTS):
                with self.subTest(start=start):
                    process, log = self.start("quadrants.avi", extra_env={"QT_QPA_PLATFORM": "xcb"})
                    self.assert_fills_output(process, log)
                    self.assert_sigterm_ends_it_promptly(process, log)

    def test_a_film_with_only_sound_keeps_the_whole_output_black(self):
        process, log = self.start("sound-only.mp3", x_server=False)
        self.assert_output_stays_black(process, log)
        self.assert_sigterm_ends_it_promptly(process, log)


class NestedDesktop(WaylandDesktop):
    """A compositor whose output is a window in an X server of the test's own, from which the
    screen is read and which hands it real keys and pointer motion."""
    # Natively, and through XWayland; as (environment, whether an X server is beside).
    WAYS = {
        "natively, no X server at all": ({}, False),
        "natively, XWayland beside": ({}, True),
        "through XWayland, asked for": ({"QT_QPA_PLATFORM": "xcb"}, True),
    }

    @classmethod
    def start_compositor(cls):
        cls.outer_x = XServer(WIDTH, HEIGHT)
        if cls.user:
            cls.outer_x.run("xhost", f"+si:localuser:{cls.user}")
        try:
            cls.start_nested()
        except RuntimeError:
            cls.outer_x.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.outer_x.stop()

    # Nested, a compositor has no pointer position until the X server gives it one (mutter then
    # draws the arrow in the top-left corner over every window); a desktop's pointer is always
    # somewhere.
    def setUp(self):
        self.bring_the_pointer()

    def pixel(self, x, y):
        return self.outer_x.pixel(x, y)

    def bring_the_pointer(self):
        """Moves the pointer to its spot over the film's red quarter as a person would."""
        x, y = POINTER_SPOT
        self.outer_x.move_pointer(x - 20, y - 20)
        time.sleep(0.2)
        self.outer_x.move_pointer(x, y)
        time.sleep(0.5)

    def assert_pointer_hidden_over_the_film_until_esc(self, pointer_shows, pointer_unread=()):
        """pointer_shows: whether the compositor shows the pointer on the screen read; in the
        ways named in pointer_unread the film must fill the screen and end on Esc, and the pointer
        is not looked at while it plays."""
        for name, (extra_env, x_server) in self.WAYS.items():
            with self.subTest(name):
                self.assertTrue(pointer_shows(), "no pointer before the start")
                process, log = self.start("quadrants.avi", extra_env=extra_env, x_server=x_server)
                self.assertTrue(self.wait_film_fills_output(), f"{self.corners()}\n{self.output(log)}")
                # Still hidden once it moves over the film.
                for moved in [] if name in pointer_unread else [False, True]:
                    if moved:
                        self.bring_the_pointer()
                    self.assertFalse(pointer_shows(), f"the pointer shows over the film{' once moved' if moved else ''}")
                self.outer_x.key("Escape")
                self.assert_ends_with_zero(process, log)
                self.bring_the_pointer()
                self.assertTrue(pointer_shows(), "the pointer did not come back after the end")

    def assert_sound_only_keeps_the_output_black_until_esc(self):
        process, log = self.start("sound-only.mp3", x_server=False)
        self.assert_output_stays_black(process, log)
        self.outer_x.key("Escape")
        self.assert_ends_with_zero(process, log)


@unittest.skipUnless(shutil.which("mutter") and shutil.which("dbus-run-session"), "needs mutter")
class UnderMutter(NestedDesktop):
    """mutter, GNOME's compositor, nested. It draws its own pointer into its output, and starts
    XWayland when a program asks for it."""
    compositor = "mutter"

    @classmethod
    def start_nested(cls):
        log = cls.mutter_log = cls.runtime / "mutter.log"
        cls.env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = f"{WIDTH}x{HEIGHT}"

        def xwayland_display():
            found = log.exists() and re.search(r"Using public X11 display (:\d+)", log.read_text(errors="replace"))
            return found.group(1) if found else None

        cls.start_server(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--wayland-display=wayland-1"],
                         lambda: (cls.runtime / "wayland-1").exists() and xwayland_display(),
                         display=cls.outer_x.display, log=log)
        cls.env["WAYLAND_DISPLAY"] = "wayland-1"
        cls.env["DISPLAY"] = xwayland_display()
        # mutter's XWayland takes only clients that show the key it made for its session.
        cls.env["XAUTHORITY"] = str(next(cls.runtime.glob(".mutter-Xwaylandauth.*")))

    def pointer_patch(self):
        """The pixels where the pointer's arrow is drawn: it points to the top left of them."""
        x, y = POINTER_SPOT
        return self.pixels([(x + dx, y + dy) for dx in range(1, 9, 2) for dy in range(2, 13, 2)])

    def test_the_film_fills_the_screen_with_the_pointer_hidden_until_esc(self):
        # Over the film's red quarter an arrow shows as other colours among the red.
        self.assert_pointer_hidden_over_the_film_until_esc(
            lambda: not all(near(colour, RED) for colour in self.pointer_patch()) and len(set(self.pointer_patch())) > 1)

    def test_a_film_with_only_sound_keeps_the_whole_output_black(self):
        self.assert_sound_only_keeps_the_output_black_until_esc()


@unittest.skipUnless(shutil.which("kwin_wayland") and shutil.which("dbus-run-session"), "needs kwin_wayland")
class UnderKWin(NestedDesktop):
    """KWin, KDE Plasma's compositor, nested. Its pointer is the outer X server's, with the image
    the window under it sets."""
    compositor = "kwin"

    @classmethod
    def start_nested(cls):
        # Debian installs it with a file capability to raise its own limits, which a container's
        # bounding set may lack (then it cannot even be run); a copy carries none. It keeps the
        # program's name, by which KWin 6 finds the platform plugin built into it.
        kwin = cls.base / "kwin_wayland"
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        kwin.chmod(0o755)
        display_file = cls.runtime / "display"
        # KWin gives the programs it starts its XWayland's display; each is one command, unsplit.
        tell_display = cls.base / "tell-display"
        tell_display.write_text(f'#!/bin/sh\nprintf "%s %s" "$DISPLAY" "$XAUTHORITY" > {display_file}\n')
        tell_display.chmod(0o755)
        # QPainter compositing: without a GPU its OpenGL would be software-rendered.
        cls.start_server(["env", "KWIN_COMPOSE=Q", "dbus-run-session", "--", str(kwin), "--width", str(WIDTH),
                          "--height", str(HEIGHT), "--socket", "wayland-1", "--no-lockscreen", "--xwayland",
                          str(tell_display)],
                         lambda: (cls.runtime / "wayland-1").exists() and display_file.exists()
                         and display_file.read_text().strip(),
                         display=cls.outer_x.display, log=cls.runtime / "kwin.log")
        cls.env["WAYLAND_DISPLAY"] = "wayland-1"
        display, _, authority = display_file.read_text().strip().partition(" ")
        cls.env["DISPLAY"] = display
        if authority:
            cls.env["XAUTHORITY"] = authority

    def test_the_film_fills_the_screen_with_the_pointer_hidden_until_esc(self):
        # Through XWayland, nested KWin shows its pointer over every X11 program that hides it,
        # mpv's too: KWin 5 (Debian 12) until the pointer moves, KWin 6 (Debian 13) throughout.
        self.assert_pointer_hidden_over_the_film_until_esc(lambda: not self.outer_x.pointer_blank(),
                                                           pointer_unread={"through XWayland, asked for"})

    def test_a_film_with_only_sound_keeps_the_whole_output_black(self):
        self.assert_sound_only_keeps_the_output_black_until_esc()

if __name__ == "__main__":
    unittest.main()
