"""Running the built program in a real X server, and reading what it shows."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from xsession import HEIGHT, WIDTH, ProgramFolder, XServer

PROGRAM = os.environ.get("KINOLO", "kinolo")
FILMS = os.environ.get("KINOLO_TEST_FILMS", "")
CLOSING = "...\nKinolo wordt nu gesloten..."
# How long the program may take to end, as a multiple of the time allowed for a normal build:
# sanitizer builds do all their work several times slower.
END_TIME_SCALE = float(os.environ.get("KINOLO_END_TIME_SCALE", "1"))
# How many starts in a row the full-screen tests make: the start-by-start counts are the normal
# run's; the sanitizer run, which looks for memory faults, makes fewer.
REPEATED_STARTS = int(os.environ.get("KINOLO_REPEATED_STARTS", "20"))

RED, GREEN, BLUE, YELLOW, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 0, 0)
# The quadrant film's colours as they must reach the screen's own corners.
CORNERS = [((8, 8), RED), ((WIDTH - 9, 8), GREEN), ((8, HEIGHT - 9), BLUE), ((WIDTH - 9, HEIGHT - 9), YELLOW)]


def near(colour, wanted, tolerance=90):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


class Run:
    """One run of the program, started from a folder other than its own (the temporary one unless
    given)."""

    def __init__(self, x, folder, *arguments, user=None, extra_env=None, launcher=(), cwd=None):
        self.x = x
        self.log = tempfile.TemporaryFile()
        env = x.env if user is None else {k: v for k, v in x.env.items() if k != "XDG_RUNTIME_DIR"}
        env = dict(env, **(extra_env or {}))
        # Windows the test has closed: they may stay mapped a moment after the key that closed them.
        self.closed_windows = []
        self.process = subprocess.Popen([*launcher, str(folder.program), *arguments], env=env,
                                        cwd=cwd or tempfile.gettempdir(), stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, user=user)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout):
        """The exit status, or None if still running after the timeout."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def foreign_lines(self):
        """What others printed: every line of ours starts with its category ("kinolo.media: ")."""
        return [line for line in self.output().splitlines() if line and not line.startswith("kinolo.")]

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.log.close()


class EndToEnd(unittest.TestCase):
    # Programs of the desktop to start with the X server: a window manager, a panel.
    desktop = ()
    # The program file's name in its folder, and what starts it (nothing: it starts itself).
    program_name = "kinolo"
    launcher = ()

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        for program in cls.desktop:
            cls.x.start_helper(*program)
            time.sleep(1.0)
        cls.folder = ProgramFolder(PROGRAM, FILMS, name=cls.program_name)

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        cls.folder.remove()

    def setUp(self):
        self.x.paint_root()
        self.x.move_pointer(WIDTH // 3, HEIGHT // 3)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()

    def start(self, *arguments, user=None, extra_env=None, cwd=None):
        run = Run(self.x, self.folder, *arguments, user=user, extra_env=extra_env, launcher=self.launcher, cwd=cwd)
        self.runs.append(run)
        return run

    def assert_ends_with_zero(self, run, timeout=3):
        timeout *= END_TIME_SCALE
        status = run.wait_exit(timeout)
        self.assertIsNotNone(status, f"still running {timeout} s later\n{run.output()}")
        self.assertEqual(status, 0, run.output())

    def corner_never_filled(self, timeout_ms=10000):
        """The first of the screen's corners that did not show the film's colour for it within the
        time, with that colour; None when the film reached all four."""
        for (x, y), colour in CORNERS:
            if self.x.wait_pixel(x, y, colour, timeout_ms=timeout_ms) is None:
                return (x, y), colour
        return None

    def assert_film_fills_screen(self, timeout_ms=10000):
        missed = self.corner_never_filled(timeout_ms)
        if missed:
            (x, y), colour = missed
            self.fail(f"corner {x},{y} never showed {colour}: {self.x.pixel(x, y)}")

    def start_playing(self, *arguments):
        """A start whose film has reached the screen's corners."""
        run = self.start(*arguments)
        self.assert_film_fills_screen()
        return run

    def assert_screen_black(self, run):
        """The whole screen black, to the corners, and still so a moment later."""
        points = [(8, 8), (WIDTH - 9, 8), (8, HEIGHT - 9), (WIDTH - 9, HEIGHT - 9), (WIDTH // 2, HEIGHT // 2)]
        for x, y in points:
            self.assertIsNotNone(self.x.wait_pixel(x, y, BLACK, tolerance=10), f"{x},{y}: {self.x.pixel(x, y)}")
        time.sleep(1.0)
        self.assertTrue(run.running(), run.output())
        for x, y in points:
            self.assertTrue(near(self.x.pixel(x, y), BLACK, 10), f"{x},{y}: {self.x.pixel(x, y)}")

    def read_box(self, run, timeout=10):
        """The text of the one box the program shows, copied with Ctrl+C, then dismissed. A window
        that goes again before its text could be copied was not the box: it is said on standard
        error, and the box is waited for on (in CI once, while a 15 s open held the program, such a
        window was found and gone again)."""
        deadline = time.monotonic() + timeout
        gone = []
        while True:
            windows = self.x.wait_windows(run.process.pid, timeout=max(deadline - time.monotonic(), 0.1),
                                          closed=run.closed_windows + gone)
            self.assertEqual(len(windows), 1, f"expected one box, saw {windows}\n{run.output()}")
            seen = self.x.describe_window(windows[0])
            text = self.copied_text(run, windows[0])
            if text:
                break
            still_there = windows[0] in self.x.visible_windows(run.process.pid)
            self.assertFalse(still_there, f"box {seen} gave no text; running {run.running()}\n{run.output()}")
            self.assertLess(time.monotonic(), deadline, f"window {seen} went, and no box came\n{run.output()}")
            print(f"read_box: window {seen} went before its text could be copied; waiting for the box",
                  file=sys.stderr)
            gone.append(windows[0])
        self.x.key("Return")
        return text

    def copied_text(self, run, window):
        """Ctrl+C in the window until its text lands on the clipboard (a box that has just been
        mapped may not have the keyboard yet), or "" once the window has gone or after three tries."""
        for _ in range(3):
            self.x.focus(window)
            self.x.key("ctrl+c")
            wait_until = time.monotonic() + 2
            while time.monotonic() < wait_until:
                text = self.x.clipboard()
                if text:
                    return text
                time.sleep(0.05)
            if window not in self.x.visible_windows(run.process.pid):
                return ""
        return ""

    def start_typing_in_the_dialog(self, name):
        run = self.start()
        windows = self.x.wait_windows(run.process.pid)
        self.assertEqual(len(windows), 1, run.output())
        self.x.focus(windows[0])
        time.sleep(0.3)
        self.x.type(name)
        self.x.key("Return")
        run.closed_windows += windows
        return run
