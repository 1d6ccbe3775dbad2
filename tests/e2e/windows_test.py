"""The Windows program under Wine in a real X server: what a teacher sees on a Windows desktop.

Wine stands in for Windows: its message box, open dialog, pointer counter and MCI devices
(the DirectShow-based one decoding through GStreamer) are Wine's own. The windows are read from
inside that desktop by wineprobe.exe, the screen from outside by xprobe.
"""
import os
import shutil
import time
import unittest
from pathlib import Path

from harness import BLACK, CLOSING, CORNERS, near
from sound import SoundServer, dominant_frequency, level_db
from winesession import BOX_CLASS, FORM_CLASS, WinePrefix, WindowsRun, windows_path
from xsession import HEIGHT, WIDTH, ProgramFolder, XServer

PROGRAM = os.environ["KINOLO"]
FILMS = os.environ["KINOLO_TEST_FILMS"]

# The system's caption for a box that names none.
DEFAULT_CAPTION = "Error"


class WineDesktop(unittest.TestCase):
    """An X server with a Wine prefix of its own and the program folder, for one test class."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        cls.start_services()
        cls.prefix = WinePrefix(cls.x)
        cls.folder = ProgramFolder(PROGRAM, FILMS, name="kinolo.exe")
        cls.folder_in_windows = windows_path(cls.folder.path) + "\\"

    @classmethod
    def start_services(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        cls.prefix.remove()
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
        run = WindowsRun(self.prefix, self.folder, *arguments)
        self.runs.append(run)
        return run

    def assert_ends_with_zero(self, run, timeout=5):
        status = run.wait_exit(timeout)
        self.assertIsNotNone(status, f"still running {timeout} s later\n{run.output()}")
        self.assertEqual(status, 0, run.output())

    def assert_film_fills_screen(self, run, timeout_ms=20000):
        for (x, y), colour in CORNERS:
            self.assertIsNotNone(self.x.wait_pixel(x, y, colour, timeout_ms=timeout_ms),
                                 f"corner {x},{y} never showed {colour}: {self.x.pixel(x, y)}\n{run.output()}")

    def assert_still_showing(self, run):
        self.assertTrue(run.running(), run.output())
        for (x, y), colour in CORNERS:
            self.assertTrue(near(self.x.pixel(x, y), colour), f"corner {x},{y}: {self.x.pixel(x, y)}")

    def read_box(self, run):
        """The one box the program shows: its caption and text; dismissed with Enter."""
        boxes = self.prefix.wait_window(BOX_CLASS)
        self.assertEqual(len(boxes), 1, f"expected one box, saw {[b.title for b in boxes]}\n{run.output()}")
        # No viewer window stands behind a warning.
        self.assertEqual([w for w in self.prefix.windows() if w.class_name == FORM_CLASS], [])
        box = boxes[0]
        self.click(box.child(1, "Button"))
        return box.title, "\n".join(box.texts("Static"))

    def click(self, control):
        """A real click on a control, as a person makes it (it also takes the keyboard there)."""
        self.x.move_pointer(*control.centre)
        self.x.click(1)



class WindowsEndToEnd(WineDesktop):
    def test_the_film_covers_the_screen_with_the_pointer_hidden_until_esc(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen(run)
        self.assertTrue(self.x.pointer_blank(), "the pointer shows over the film")
        # No other key and no click does anything.
        self.x.key("a", "space", "Return", "BackSpace", "F1", "q")
        self.x.click(1)
        self.x.click(3)
        time.sleep(1.0)
        self.assert_still_showing(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)
        self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the end")

    def test_every_kind_of_film_plays_stretched_over_the_whole_screen(self):
        # AVI (MPEG-4) is one the old AVI device cannot decode: it plays through the fallback.
        shutil.copy2(Path(FILMS) / "quadrants.mp4", self.folder.path / "mp4-inside.avi")
        for film in ["quadrants.mpg", "quadrants.wmv", "quadrants.mp4", "quadrants.avi", "mp4-inside.avi"]:
            with self.subTest(film=film):
                self.x.paint_root()
                run = self.start(film)
                self.assert_film_fills_screen(run)
                self.x.key("Escape")
                self.assert_ends_with_zero(run)

    def test_the_last_picture_stays_after_the_end_until_esc(self):
        run = self.start("short.avi")
        self.assert_film_fills_screen(run)
        time.sleep(3.0)
        self.assert_still_showing(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_sound_only_film_keeps_the_screen_black(self):
        run = self.start("sound-only.wav")
        self.assertTrue(self.prefix.wait_window(FORM_CLASS), run.output())
        time.sleep(1.5)
        for x, y in [(8, 8), (WIDTH - 9, 8), (8, HEIGHT - 9), (WIDTH - 9, HEIGHT - 9), (WIDTH // 2, HEIGHT // 2)]:
            self.assertTrue(near(self.x.pixel(x, y), BLACK, 10), f"{x},{y}: {self.x.pixel(x, y)}")
        self.assertTrue(run.running(), run.output())
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_each_warning_shows_its_exact_text_and_the_program_ends_with_zero(self):
        folder = self.folder_in_windows
        not_found = "' is niet gevonden" + CLOSING.replace("\n", "\r\n")
        cannot_open = "' kan niet worden geopend" + CLOSING.replace("\n", "\r\n")
        cases = [
            ("nope.avi", "'" + folder + "nope.avi" + not_found),
            ("folder.avi", "'" + folder + "folder.avi" + not_found),
            # An absolute name is appended to the program's folder just the same.
            ("C:\\windows\\win.ini", "'" + folder + "C:\\windows\\win.ini" + not_found),
            ("garbage.avi", "'" + folder + "garbage.avi" + cannot_open),
            ("empty.avi", "'" + folder + "empty.avi" + cannot_open),
            ("text.wmv", "'" + folder + "text.wmv" + cannot_open),
            ("truncated.mp4", "'" + folder + "truncated.mp4" + cannot_open),
        ]
        for argument, text in cases:
            with self.subTest(argument=argument):
                run = self.start(argument)
                caption, shown = self.read_box(run)
                self.assertEqual(shown, text)
                self.assertEqual(caption, DEFAULT_CAPTION)
                self.assert_ends_with_zero(run)

    def test_a_failed_open_leaves_its_cause_on_standard_error(self):
        run = self.start("garbage.avi")
        self.read_box(run)
        self.assert_ends_with_zero(run)
        self.assertIn("garbage.avi' could not be opened: ", run.output())

    def test_odd_names_are_opened_as_local_files_in_the_programs_folder(self):
        names = ["mijn film.avi", "\u0133sbeer \u00fc \u6620\u753b.avi", "-streepje.avi", "it's.avi", "CON.avi",
                 "http;film.avi", "50%25.avi"]
        for name in names:
            shutil.copy2(Path(FILMS) / "quadrants.avi", self.folder.path / name)
        for name in names:
            with self.subTest(name=name):
                self.x.paint_root()
                run = self.start(name)
                self.assert_film_fills_screen(run)
                self.x.key("Escape")
                self.assert_ends_with_zero(run)

    def test_names_that_look_like_urls_or_devices_are_never_more_than_missing_files(self):
        not_found = "' is niet gevonden" + CLOSING.replace("\n", "\r\n")
        for name in ["http://127.0.0.1/film.avi", "http:film.avi", "NUL", "COM1.avi", "\\\\.\\pipe\\film.avi"]:
            with self.subTest(name=name):
                run = self.start(name)
                caption, shown = self.read_box(run)
                self.assertEqual(shown, "'" + self.folder_in_windows + name + not_found)
                self.assert_ends_with_zero(run)

    def test_the_dialog_opens_in_the_programs_folder_and_cancel_says_no_film_was_chosen(self):
        run = self.start()
        dialogs = self.prefix.wait_window(BOX_CLASS, "Kies een filmpje...")
        self.assertEqual(len(dialogs), 1, run.output())
        dialog = dialogs[0]
        look_in, file_types = dialog.child(0x471, "ComboBox"), dialog.child(0x470, "ComboBox")
        self.assertEqual(look_in.text, self.folder.path.name)
        self.assertEqual(file_types.items, ["WMV", "MPG", "AVI"])
        self.assertEqual(file_types.text, "WMV")
        read_only = [child for child in dialog.children if child.id == 0x410]
        self.assertFalse(any(child.shown for child in read_only), "the read-only box shows")
        self.click(dialog.child(2, "Button"))
        caption, shown = self.read_box(run)
        self.assertEqual(shown, "Geen filmpje gekozen" + CLOSING.replace("\n", "\r\n"))
        self.assert_ends_with_zero(run)

    def start_typing_in_the_dialog(self, name):
        run = self.start()
        dialogs = self.prefix.wait_window(BOX_CLASS, "Kies een filmpje...")
        self.assertTrue(dialogs, run.output())
        self.click(dialogs[0].child(0x47c, "Edit"))
        self.x.type(name)
        self.x.key("Return")
        return run

    def test_a_film_typed_in_the_dialog_plays(self):
        run = self.start_typing_in_the_dialog("quadrants.avi")
        self.assert_film_fills_screen(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_typed_name_that_names_no_file_comes_back_unchanged_and_cannot_be_opened(self):
        run = self.start_typing_in_the_dialog("bestaat-niet.avi")
        caption, shown = self.read_box(run)
        self.assertEqual(shown, "'" + self.folder_in_windows + "bestaat-niet.avi' kan niet worden geopend" +
                         CLOSING.replace("\n", "\r\n"))
        self.assert_ends_with_zero(run)

    def test_the_close_command_ends_the_program_with_zero(self):
        for how in ["Alt+F4", "the taskbar's close"]:
            with self.subTest(how=how):
                run = self.start("quadrants.avi")
                self.assert_film_fills_screen(run)
                if how == "Alt+F4":
                    self.x.key("alt+F4")
                else:
                    self.prefix.close_command(self.prefix.wait_window(FORM_CLASS)[0])
                self.assert_ends_with_zero(run)
                self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the close")


class WindowsSound(WineDesktop):
    """Wine's sound goes to the session's PulseAudio server, here one with a null sink."""

    @classmethod
    def start_services(cls):
        cls.sound = SoundServer(cls.x.env)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.sound.stop()

    def hear(self, recorder, frequency, what):
        # What the sink's monitor hands over can lag the sound by more than a second here.
        time.sleep(2.0)
        playing_from = time.monotonic()
        time.sleep(1.5)
        samples = recorder.samples_between(playing_from, time.monotonic())
        self.assertGreater(level_db(samples), -30, f"{what}: no sound")
        self.assertAlmostEqual(dominant_frequency(samples), frequency, delta=frequency * 0.03, msg=what)

    def test_the_films_tone_plays_with_the_picture_and_stops_with_esc(self):
        recorder = self.sound.record()
        try:
            run = self.start("quadrants.avi")
            self.assert_film_fills_screen(run)
            self.hear(recorder, 440, "while the film plays")
            self.x.key("Escape")
            self.assert_ends_with_zero(run)
            time.sleep(0.3)
            stopped_from = time.monotonic()
            time.sleep(0.7)
            after = recorder.samples_between(stopped_from, time.monotonic())
        finally:
            recorder.stop()
        self.assertLess(level_db(after), -60, "sound goes on after Esc")

    def test_a_film_with_only_sound_is_heard(self):
        recorder = self.sound.record()
        try:
            run = self.start("sound-only.wav")
            self.hear(recorder, 330, "sound-only film")
            self.x.key("Escape")
            self.assert_ends_with_zero(run)
        finally:
            recorder.stop()


if __name__ == "__main__":
    unittest.main()
