"""The built program in a real X server with real films, driven with real key presses."""
import os
import subprocess
import tempfile
import time
import unittest

from xsession import HEIGHT, WIDTH, ProgramFolder, XServer

PROGRAM = os.environ.get("KINOLO", "kinolo")
FILMS = os.environ["KINOLO_TEST_FILMS"]
CLOSING = "...\nKinolo wordt nu gesloten..."

RED, GREEN, BLUE, YELLOW, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 0, 0)
# The quadrant film's colours as they must reach the screen's own corners.
CORNERS = [((8, 8), RED), ((WIDTH - 9, 8), GREEN), ((8, HEIGHT - 9), BLUE), ((WIDTH - 9, HEIGHT - 9), YELLOW)]


def near(colour, wanted, tolerance=90):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


class Run:
    """One run of the program, started from a folder other than its own."""

    def __init__(self, x, folder, *arguments):
        self.x = x
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([str(folder.program), *arguments], env=x.env, cwd=tempfile.gettempdir(),
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)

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

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()


class EndToEnd(unittest.TestCase):
    window_manager = None

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        if cls.window_manager:
            cls.x.start_helper(*cls.window_manager)
            time.sleep(1.0)
        cls.folder = ProgramFolder(PROGRAM, FILMS)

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

    def start(self, *arguments):
        run = Run(self.x, self.folder, *arguments)
        self.runs.append(run)
        return run

    def assert_ends_with_zero(self, run, timeout=3):
        status = run.wait_exit(timeout)
        self.assertIsNotNone(status, f"still running {timeout} s later\n{run.output()}")
        self.assertEqual(status, 0, run.output())

    def assert_film_fills_screen(self, timeout_ms=10000):
        for (x, y), colour in CORNERS:
            self.assertIsNotNone(self.x.wait_pixel(x, y, colour, timeout_ms=timeout_ms),
                                 f"corner {x},{y} never showed {colour}: {self.x.pixel(x, y)}")

    def read_box(self, run):
        """The text of the one box the program shows, copied with Ctrl+C, then dismissed."""
        windows = self.x.wait_windows(run.process.pid)
        self.assertEqual(len(windows), 1, f"expected one box, saw {windows}\n{run.output()}")
        self.x.focus(windows[0])
        self.x.key("ctrl+c")
        deadline = time.monotonic() + 3
        text = ""
        while not text and time.monotonic() < deadline:
            text = self.x.clipboard()
            time.sleep(0.05)
        self.x.key("Return")
        return text


class OnABareXServer(EndToEnd):
    def test_a_film_fills_the_screen_stretched_with_the_pointer_hidden_and_esc_ends_it(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        self.x.move_pointer(WIDTH // 2 + 100, HEIGHT // 2 + 100)
        time.sleep(0.2)
        self.assertTrue(self.x.pointer_blank(), "the pointer shows over the film")
        started = time.monotonic()
        self.x.key("Escape")
        self.assert_ends_with_zero(run, timeout=2)
        self.assertLess(time.monotonic() - started, 2)
        self.assertFalse(self.x.pointer_blank(), "the pointer did not come back")

    def test_the_screen_goes_from_the_desktop_to_black_or_the_film_never_white(self):
        watcher = self.x.watch_pixel(WIDTH // 2 + 200, HEIGHT // 2 - 200, 4000)
        run = self.start("quadrants.avi")
        seen = [tuple(map(int, line.split())) for line in watcher.communicate(timeout=10)[0].splitlines()]
        self.assertTrue(seen and near(seen[-1], GREEN), f"the film never showed: {seen}")
        self.assertFalse([c for c in seen if min(c) > 200], f"a light flash before the film: {seen}")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_other_keys_and_clicks_change_nothing(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        self.x.key("a", "space", "Return", "q", "ctrl+c", "Left", "F1", "alt+F4")
        self.x.click(1)
        self.x.click(3)
        time.sleep(0.5)
        self.assertTrue(run.running(), run.output())
        self.assert_film_fills_screen(timeout_ms=500)
        self.assertTrue(self.x.pointer_blank())
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_after_the_end_the_last_picture_stays_until_esc(self):
        run = self.start("short.avi")
        self.assert_film_fills_screen()
        time.sleep(2.5)
        self.assertTrue(run.running(), "the program ended with the film")
        self.assert_film_fills_screen(timeout_ms=200)
        self.assertTrue(self.x.pointer_blank())
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_film_with_only_sound_keeps_the_window_black(self):
        run = self.start("sound-only.mp3")
        self.assertIsNotNone(self.x.wait_pixel(100, 100, BLACK, tolerance=0), self.x.pixel(100, 100))
        time.sleep(1.0)
        self.assertTrue(run.running(), run.output())
        self.assertEqual(self.x.pixel(100, 100), BLACK)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_each_warning_shows_its_one_box_then_the_program_ends_with_zero(self):
        folder = str(self.folder.path)
        cases = [
            (["nope.avi"], f"'{folder}/nope.avi' is niet gevonden{CLOSING}"),
            (["folder.avi"], f"'{folder}/folder.avi' is niet gevonden{CLOSING}"),
            (["garbage.avi"], f"'{folder}/garbage.avi' kan niet worden geopend{CLOSING}"),
            (["empty.avi"], f"'{folder}/empty.avi' kan niet worden geopend{CLOSING}"),
            (["<b>vet</b>.avi"], f"'{folder}/<b>vet</b>.avi' is niet gevonden{CLOSING}"),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                run = self.start(*arguments)
                self.assertEqual(self.read_box(run), expected)
                self.assert_ends_with_zero(run)

    def test_without_a_name_the_dialog_opens_in_the_programs_folder(self):
        folder = str(self.folder.path)
        # Cancelled.
        run = self.start()
        windows = self.x.wait_windows(run.process.pid)
        self.assertEqual(len(windows), 1)
        self.assertIn("Kies een filmpje...", self.x.window_name(windows[0]))
        self.x.focus(windows[0])
        self.x.key("Escape")
        self.assertEqual(self.read_box(run), f"Geen filmpje gekozen{CLOSING}")
        self.assert_ends_with_zero(run)

        # A typed name is taken relative to the folder the dialog opened in: the program's own.
        run = self.start_typing_in_the_dialog("quadrants.avi")
        self.assert_film_fills_screen()
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

        # A typed name that names no file is still opened, and fails.
        run = self.start_typing_in_the_dialog("bestaat-niet.avi")
        self.assertEqual(self.read_box(run), f"'{folder}/bestaat-niet.avi' kan niet worden geopend{CLOSING}")
        self.assert_ends_with_zero(run)

    def start_typing_in_the_dialog(self, name):
        run = self.start()
        windows = self.x.wait_windows(run.process.pid)
        self.assertEqual(len(windows), 1, run.output())
        self.x.focus(windows[0])
        time.sleep(0.3)
        self.x.type(name)
        self.x.key("Return")
        return run


class UnderAWindowManager(EndToEnd):
    window_manager = ("openbox", "--sm-disable")

    def test_the_film_covers_the_screen_and_the_close_command_ends_the_program(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        self.assertTrue(self.x.pointer_blank())
        windows = self.x.visible_windows(run.process.pid)
        self.assertEqual(len(windows), 1)
        state = self.x.run("xprop", "-id", windows[0], "_NET_WM_STATE").stdout
        self.assertIn("_NET_WM_STATE_FULLSCREEN", state)

        self.x.run("wmctrl", "-i", "-c", windows[0])
        self.assert_ends_with_zero(run)
        self.assertFalse(self.x.pointer_blank())


if __name__ == "__main__":
    unittest.main()
