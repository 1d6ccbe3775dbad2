"""The primary screen changes while the film plays or after its end, on an X server: a new mode
(a projector's lower resolution, then the laptop's own again), with no window manager and under
one, and another screen made the primary one. The window, the panel and the picture must follow
within half a second: the quadrant film's colours in the new screen's own corners, the window's
geometry the screen's, the pointer still hidden, and Esc ending the program with status 0."""
import time
import unittest

from harness import BLUE, END_TIME_SCALE, FILMS, GREEN, PROGRAM, RED, YELLOW, EndToEnd, near
from xsession import HEIGHT, WIDTH, ProgramFolder, XServer

# How long the picture may take to follow; the program's own rule is half a second, and a loaded
# two-core test machine gets the rest.
FOLLOW_BOUND_S = 1.5 * END_TIME_SCALE
SMALL = (1280, 720)
FULL = (WIDTH, HEIGHT)


def add_small_mode(x):
    """The 1280x720 mode on Xvfb's output, for a test to switch to (Xvfb offers only its own)."""
    x.run("xrandr", "--newmode", "1280x720", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750")
    x.run("xrandr", "--addmode", "screen", "1280x720")


def picture(width, height, left=0, top=0):
    """The film's colours in the screen's corners, and beside its centre: a picture still of the
    old screen's size shows the wrong colours at one or the other."""
    centre_x, centre_y = left + width // 2, top + height // 2
    return [((left + 8, top + 8), RED), ((left + width - 9, top + 8), GREEN),
            ((left + 8, top + height - 9), BLUE), ((left + width - 9, top + height - 9), YELLOW),
            ((centre_x - 16, centre_y - 16), RED), ((centre_x + 16, centre_y - 16), GREEN),
            ((centre_x - 16, centre_y + 16), BLUE), ((centre_x + 16, centre_y + 16), YELLOW)]


class ScreenFollowing:
    """What every case checks once the screen has changed."""

    def wait_following(self, run, points, geometry, bound_s):
        """Seconds until the window has the geometry and every point its colour; None when they
        did not within the bound."""
        started = time.monotonic()
        while time.monotonic() < started + bound_s:
            if self.window_geometry(run) == geometry and all(near(self.x.pixel(x, y), colour)
                                                             for (x, y), colour in points):
                return time.monotonic() - started
            time.sleep(0.02)
        return None

    def assert_follows(self, run, points, geometry, what):
        took = self.wait_following(run, points, geometry, FOLLOW_BOUND_S)
        shown = [(point, self.x.pixel(*point)) for point, _ in points]
        self.assertIsNotNone(took, f"{what}: not followed within {FOLLOW_BOUND_S} s: window"
                                   f" {self.window_geometry(run)}, wanted {geometry}; {shown}\n{run.output()}")
        print(f"screen_change_test: {what}: followed in {took:.2f} s")
        self.assertTrue(self.x.pointer_blank(), f"{what}: the pointer shows")

    def window_geometry(self, run):
        """Left, top, width and height of the program's top-level window on the screen."""
        windows = self.x.visible_windows(run.process.pid)
        if len(windows) != 1:
            return windows
        info = self.x.run("xwininfo", "-id", windows[0], check=False).stdout
        fields = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in info.splitlines() if ":" in line}
        return tuple(int(fields[name]) for name in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


class ModeChangesOnABareXServer(EndToEnd, ScreenFollowing):
    """Xvfb with RandR modes and nobody to resize the window but the program itself."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        add_small_mode(cls.x)

    def setUp(self):
        self.set_mode(*FULL)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.set_mode(*FULL)

    def set_mode(self, width, height):
        self.x.run("xrandr", "--output", "screen", "--mode", f"{width}x{height}")

    def test_the_picture_follows_a_smaller_and_a_larger_mode_while_playing_and_after_the_end(self):
        cases = [("shrinks while playing", "quadrants.avi", FULL, SMALL, 0),
                 ("grows while playing", "quadrants.avi", SMALL, FULL, 0),
                 ("shrinks after the end", "short.avi", FULL, SMALL, 2.5),
                 ("grows after the end", "short.avi", SMALL, FULL, 2.5)]
        for what, film, before, after, wait_s in cases:
            with self.subTest(what):
                self.set_mode(*before)
                self.x.paint_root()
                run = self.start(film)
                try:
                    self.assert_follows(run, picture(*before), (0, 0, *before), f"{what}, at the start")
                    time.sleep(wait_s)
                    self.set_mode(*after)
                    self.assert_follows(run, picture(*after), (0, 0, *after), what)
                    self.x.key("Escape")
                    self.assert_ends_with_zero(run)
                finally:
                    run.kill()


class ModeChangesUnderAWindowManager(ModeChangesOnABareXServer):
    """The same under openbox, which resizes a full-screen window itself."""

    desktop = (("openbox", "--sm-disable"),)


class AnotherScreenMadePrimary(EndToEnd, ScreenFollowing):
    """One X screen of 3840x1080 shown as two monitors, a 1920x1080 one on the left and a 1280x720
    one on the right; the primary one changes from left to right while the film plays."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(width=2 * WIDTH, height=HEIGHT)
        cls.folder = ProgramFolder(PROGRAM, FILMS)

    def set_primary(self, side):
        self.x.run("xrandr", "--delmonitor", "left", check=False)
        self.x.run("xrandr", "--delmonitor", "right", check=False)
        # The monitor that holds the output is the primary one.
        self.x.run("xrandr", "--setmonitor", "left", f"{WIDTH}/508x{HEIGHT}/286+0+0",
                   "screen" if side == "left" else "none")
        self.x.run("xrandr", "--setmonitor", "right", f"{SMALL[0]}/338x{SMALL[1]}/190+{WIDTH}+0",
                   "screen" if side == "right" else "none")
        self.x.run("xrandr", "--output", "screen", "--primary")

    def test_the_picture_moves_to_the_new_primary_screen(self):
        self.set_primary("left")
        run = self.start("quadrants.avi")
        self.assert_follows(run, picture(*FULL), (0, 0, *FULL), "at the start, on the left")
        self.set_primary("right")
        # The pointer is hidden over the program's window, which has left it on the other screen.
        self.x.move_pointer(WIDTH + SMALL[0] // 3, SMALL[1] // 3)
        self.assert_follows(run, picture(*SMALL, left=WIDTH), (WIDTH, 0, *SMALL), "made primary on the right")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)


if __name__ == "__main__":
    unittest.main()
