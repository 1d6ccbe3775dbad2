"""The Windows program under Wine in a real X server: what a teacher sees on a Windows desktop.

Wine stands in for Windows: its message box, open dialog, pointer counter and MCI devices
(the DirectShow-based one decoding through GStreamer) are Wine's own. The windows are read from
inside that desktop by wineprobe.exe, the screen from outside by xprobe.
"""
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import sound_test
from harness import BLACK, BLUE, CLOSING, CORNERS, END_TIME_SCALE, FILMS, GREEN, RED, YELLOW, EndToEnd, near
from screen_change_test import FOLLOW_BOUND_S, add_small_mode, picture
from sound import SoundServer
from winesession import BOX_CLASS, FORM_CLASS, WINEPROBE, WinePrefix, wine_major_version, windows_path
from xsession import HEIGHT, WIDTH

WHITE = (255, 255, 255)

WINE_MAJOR_VERSION = wine_major_version()
# The system's caption for a box that names none.
DEFAULT_CAPTION = "Error"
# The program's last word (a detail line), said as it ends its process with status 0.
END_LINE = "kinolo.desktop: the program ends with status 0"
# Once its window has closed (Esc, a box's OK, the close command), the program ends within this.
END_BOUND_S = 1.0
# What Wine 8 leaves a Linux parent when it faults in its own end of the process.
WINE_FAULT_AT_THE_END = -11


class WineDesktop(EndToEnd):
    """The Windows program in a Wine prefix of the test class's own.

    Its films play through the system's MCI devices, as on an N edition of Windows without its
    Media Feature Pack: Wine 8's prefix has no Media Engine at all, and Wine 10's is taken away
    here. WindowsMediaFoundation runs the films through the Media Engine."""

    program_name = "kinolo.exe"
    program_env = {"KINOLO_WINE_DLL_OVERRIDES": "mfmediaengine=d", "KINOLO_DETAILS": "1"}
    stock_prefix = False

    # A sound server with a null sink, as a desktop has one: without a sound output the program
    # plays a film with sound through MCI.
    with_sound_output = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The sound tests' own server, where a class has them, serves as well.
        cls.own_sound = SoundServer(cls.x.env) if cls.with_sound_output and not hasattr(cls, "sound") else None
        cls.prefix = WinePrefix(cls.x, stock=cls.stock_prefix)
        cls.launcher = cls.prefix.launcher
        cls.folder_in_windows = windows_path(cls.folder.path) + "\\"

    @classmethod
    def tearDownClass(cls):
        cls.prefix.remove()
        if cls.own_sound:
            cls.own_sound.stop()
        super().tearDownClass()

    # Wine 10's own faults (below) strike any test now and then: a film it has opened staying black,
    # its OpenGL dying as the window goes after Esc (exit status 1), its sound stuttering. Under
    # Wine 10 a test that fails is said on standard error and run once more, and the second
    # run must pass; under Wine 8 every test counts the first time.
    def run(self, result=None):
        if WINE_MAJOR_VERSION < 10 or result is None:
            return super().run(result)
        first = unittest.TestResult()
        super().run(first)
        if first.failures or first.errors:
            for _, trace in first.failures + first.errors:
                print(f"windows_test: {self.id()} failed under Wine {WINE_MAJOR_VERSION}; run once more:\n{trace}",
                      file=sys.stderr)
            return super().run(result)
        result.startTest(self)
        if first.skipped:
            result.addSkip(self, first.skipped[0][1])
        else:
            result.addSuccess(self)
        result.stopTest(self)
        return result

    # With no window manager the keyboard stays with the last window that had it, also once that
    # window is gone; Wine 10 then leaves it nowhere and keys are lost (on Windows the shell hands
    # it to the new foreground window). Each run starts with it where a fresh X server has it.
    def start(self, *arguments, extra_env=None, **options):
        self.x.focus_root()
        return super().start(*arguments, extra_env={**self.program_env, **(extra_env or {})}, **options)

    # Wine's own start and end take longer than the program's.
    def assert_ends_with_zero(self, run, timeout=5):
        super().assert_ends_with_zero(run, timeout)

    def assert_film_fills_screen(self, timeout_ms=20000):
        super().assert_film_fills_screen(timeout_ms)

    # Wine 8 now and then faults as it takes a process down whose media libraries still have
    # threads inside their calls (a core dump shows a thread of Wine's own, ending, inside its
    # ntdll.so), however the program ends: by TerminateProcess, ExitProcess, or ending each thread
    # first. Windows ends every thread of a terminated process. So the program's own end is held to
    # account, its last line within the bound; a fault of Wine's after it is said on standard error.
    def assert_ends_at_once(self, run, *keys):
        """The keys close the window; the program then ends itself with status 0 within the end's
        bound, and its process goes."""
        pressed = time.monotonic()
        self.x.key(*keys)
        bound = END_BOUND_S * END_TIME_SCALE
        while END_LINE not in run.output() and time.monotonic() < pressed + bound + 4:
            time.sleep(0.02)
        ended_after = time.monotonic() - pressed
        self.assertIn(END_LINE, run.output(), f"{keys} did not end the program\n{run.output()}")
        self.assertLess(ended_after, bound, f"the program ended {ended_after:.2f} s after {keys}\n{run.output()}")
        status = run.wait_exit(10)
        self.assertIsNotNone(status, f"the process was still there 10 s after the program ended\n{run.output()}")
        if status == WINE_FAULT_AT_THE_END and WINE_MAJOR_VERSION < 10:
            print(f"windows_test: {self.id()} {run.process.args[-1]!r}: the program ended with status 0"
                  f" {ended_after:.2f} s after {keys};"
                  f" Wine {WINE_MAJOR_VERSION} then faulted in its own end of the process", file=sys.stderr)
            return
        self.assertEqual(status, 0, run.output())

    # Wine 10 in a virtual X server now and then fails a start by itself: its GStreamer glue leaves
    # a film it has opened black for good, its OpenGL drawing dies with an X error as the window
    # goes (GLXBadWindow, exit status 1), or, after its desktop was slow to answer, Esc never
    # reaches the program; one start in 20 to 40 on Debian 13. (Esc itself is held to account by
    # every other test, and by this one on Wine 8.) Its DirectShow also faults now and then as an
    # MPEG film stops; the program then ends with 0 as it does on every exception that nothing
    # handles, so that is no reason to start again.
    # Such a start is said on standard error and made once more; the second one must pass. (The
    # every-kind test makes five starts in one run, which a rerun of the whole test would all need
    # to get right.)
    def assert_plays_until_esc(self, *arguments):
        retry = WINE_MAJOR_VERSION >= 10
        while True:
            self.x.paint_root()
            run = self.start(*arguments)
            missed = self.corner_never_filled(timeout_ms=20000)
            self.x.key("Escape")
            status = run.wait_exit(5 * END_TIME_SCALE)
            x_error = status not in (0, None) and "X Error of failed request" in run.output()
            wine_fault = missed is not None or status is None or x_error
            if not (retry and wine_fault):
                break
            fault = "the film stayed black" if missed else "Esc lost" if status is None else "an X error at the end"
            print(f"windows_test: {arguments[0]!r}: Wine failed the start ({fault});"
                  " started once more", file=sys.stderr)
            run.kill()
            retry = False
        if missed:
            (x, y), colour = missed
            self.fail(f"corner {x},{y} never showed {colour}: {self.x.pixel(x, y)}\n{run.output()}")
        self.assert_ends_with_zero(run)

    def assert_still_showing(self, run):
        self.assertTrue(run.running(), run.output())
        for (x, y), colour in CORNERS:
            self.assertTrue(near(self.x.pixel(x, y), colour), f"corner {x},{y}: {self.x.pixel(x, y)}")

    def assert_no_window_but_the_programs(self, run):
        others = [w.title for w in self.prefix.windows() if w.class_name != FORM_CLASS]
        self.assertEqual(others, [], run.output())

    def read_system_box(self, run):
        """The one box the program shows: its caption and text; dismissed with a click on OK."""
        boxes = self.prefix.wait_window(BOX_CLASS)
        # A box may be found while it is still being made, before its text is in.
        deadline = time.monotonic() + 5
        while len(boxes) == 1 and not boxes[0].texts("Static") and time.monotonic() < deadline:
            time.sleep(0.2)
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



class OpensThatNeverReturn:
    """Films on which the system's devices never return from their open."""

    # Wine 8's DirectShow parser waits forever on the first, inside the system's open; Wine 10's
    # GStreamer glue takes the whole process down on it instead, which nothing inside can bound.
    # Wine 8's GStreamer glue waits forever on the Matroska headers with another film's body.
    @unittest.skipIf(WINE_MAJOR_VERSION >= 10, "Wine 10 ends the process on the first; Wine 8 hangs in its open")
    def test_a_device_that_never_returns_from_its_open_gives_the_box_after_the_bound(self):
        (self.folder.path / "gif8.avi").write_bytes(b"GIF8")
        films = ["mkv-head-avi-body.mkv", "webm-head-mkv-body.webm"] if self.stock_prefix else \
            ["gif8.avi", "mkv-head-avi-body.mkv", "webm-head-mkv-body.webm"]
        for film in films:
            with self.subTest(film=film):
                started = time.monotonic()
                run = self.start(film)
                boxes = self.prefix.wait_window(BOX_CLASS, timeout=40)
                waited = time.monotonic() - started
                self.assertEqual(len(boxes), 1, run.output())
                self.assertEqual("\n".join(boxes[0].texts("Static")),
                                 "'" + self.folder_in_windows + film + "' kan niet worden geopend" +
                                 CLOSING.replace("\n", "\r\n"), run.output())
                self.assertGreater(waited, 14, run.output())
                self.assertLess(waited, 30, run.output())
                self.assert_ends_at_once(run, "Return")
                self.assertIn(f"{film}' could not be opened: the film did not open within 15000 ms", run.output())
                self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the box")


class WindowsEndToEnd(WineDesktop, OpensThatNeverReturn):
    def test_the_film_covers_the_screen_with_the_pointer_hidden_until_esc(self):
        run = self.start_playing("quadrants.avi")
        self.assertTrue(self.x.pointer_blank(), "the pointer shows over the film")
        # No other key and no click does anything.
        self.x.key("a", "space", "Return", "BackSpace", "F1", "q")
        self.x.click(1)
        self.x.click(3)
        time.sleep(1.0)
        self.assert_still_showing(run)
        self.assert_ends_at_once(run, "Escape")
        self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the end")
        # Wine accepts the policies and does nothing with them; Windows enforces them.
        policies = [line for line in run.output().splitlines() if line.startswith("kinolo.desktop: mitigation policies")]
        self.assertEqual(len(policies), 1, run.output())
        for policy in ["image loads from local disks only", "strict handle checks", "no extension points"]:
            self.assertIn(policy, policies[0])

    # Its description (how to stop the film) is an annotation Wine's accessibility library keeps no
    # record of (its SetHwndPropStr is a stub): on Windows the proxy returns it.
    def test_a_screen_reader_reads_the_film_window_by_its_name(self):
        run = self.start_playing("quadrants.avi")
        window = self.prefix.wait_window(FORM_CLASS)[0]
        name, _ = self.prefix.accessible(window)
        self.assertEqual(name, "Kinolo", run.output())
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_every_kind_of_film_plays_stretched_over_the_whole_screen(self):
        # AVI (MPEG-4) is one the old AVI device cannot decode: it plays through the fallback.
        shutil.copy2(Path(FILMS) / "quadrants.mp4", self.folder.path / "mp4-inside.avi")
        # Cinepak, an old Video for Windows codec, plays through the AVI device.
        for film in ["quadrants.mpg", "quadrants.wmv", "quadrants.mp4", "quadrants.avi", "mp4-inside.avi", "cinepak.avi"]:
            with self.subTest(film=film):
                self.assert_plays_until_esc(film)

    # Which stream's renderer DirectShow gives the display is its own choice (the white one, now and
    # then): through MCI the film covers the screen with one of them, and no device window shows.
    # Wine 10's DirectShow corrupts its heap or hangs as such a film's device closes, in about half
    # the runs, also in a program that does nothing but open, play, stop and close it through MCI.
    @unittest.skipIf(WINE_MAJOR_VERSION >= 10, "Wine 10 faults in its own close of a film with two video streams")
    def test_a_film_with_two_video_streams_shows_one_in_the_panel_and_no_window_of_the_devices(self):
        run = self.start("two-pictures.mpg")
        deadline = time.monotonic() + 20
        while not any(near(self.x.pixel(8, 8), colour) for colour in (RED, WHITE)) and time.monotonic() < deadline:
            time.sleep(0.2)
        corner = self.x.pixel(8, 8)
        self.assertTrue(any(near(corner, colour) for colour in (RED, WHITE)), f"{corner}\n{run.output()}")
        self.assert_no_window_but_the_programs(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_the_last_picture_stays_after_the_end_until_esc(self):
        run = self.start_playing("short.avi")
        time.sleep(3.0)
        self.assert_still_showing(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_sound_only_film_keeps_the_screen_black(self):
        run = self.start("sound-only.wav")
        self.assertTrue(self.prefix.wait_window(FORM_CLASS), run.output())
        self.assert_screen_black(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_each_warning_shows_its_exact_text_and_the_program_ends_with_zero(self):
        folder = self.folder_in_windows
        not_found = "' is niet gevonden" + CLOSING.replace("\n", "\r\n")
        cannot_open = "' kan niet worden geopend" + CLOSING.replace("\n", "\r\n")
        cases = [
            ("nope.avi", "'" + folder + "nope.avi" + not_found),
            ("folder.avi", "'" + folder + "folder.avi" + not_found),
            # A full path that names no file is named as given.
            ("C:\\nergens\\film.avi", "'C:\\nergens\\film.avi" + not_found),
            ("garbage.avi", "'" + folder + "garbage.avi" + cannot_open),
            ("empty.avi", "'" + folder + "empty.avi" + cannot_open),
            ("text.wmv", "'" + folder + "text.wmv" + cannot_open),
            ("lang" * 75 + ".avi", "'" + folder + "lang" * 75 + ".avi" + not_found),
        ]
        # Wine 10's GStreamer glue unrefs an element twice on this file's error path and then
        # hangs inside the open in about half the runs (Wine 8 refuses the file at once).
        if WINE_MAJOR_VERSION < 10:
            cases.append(("truncated.mp4", "'" + folder + "truncated.mp4" + cannot_open))
        for argument, text in cases:
            with self.subTest(argument=argument):
                run = self.start(argument)
                caption, shown = self.read_system_box(run)
                self.assertEqual(shown, text)
                self.assertEqual(caption, DEFAULT_CAPTION)
                self.assert_ends_with_zero(run)

    def test_a_failed_open_leaves_its_cause_on_standard_error(self):
        run = self.start("garbage.avi")
        self.read_system_box(run)
        self.assert_ends_with_zero(run)
        self.assertIn("garbage.avi' could not be opened: ", run.output())

    def test_odd_names_are_opened_as_local_files_in_the_programs_folder(self):
        names = ["mijn film.avi", "\u0133sbeer \u00fc \u6620\u753b.avi", "-streepje.avi", "it's.avi", "CON.avi",
                 "http;film.avi", "50%25.avi"]
        for name in names:
            shutil.copy2(Path(FILMS) / "quadrants.avi", self.folder.path / name)
        (self.folder.path / "les").mkdir(exist_ok=True)
        shutil.copy2(Path(FILMS) / "quadrants.avi", self.folder.path / "les" / "film 1.avi")
        # A name with a folder part is relative to the program's folder too, either separator.
        for name in names + ["les\\film 1.avi", "les/film 1.avi", ".\\les\\..\\les\\film 1.avi"]:
            with self.subTest(name=name):
                self.assert_plays_until_esc(name)

    # What Explorer passes for a film dropped on the program, "Open with" or a shortcut: the film's
    # full path, also on a network share (Wine's dosdevices/unc stands in for a server), on a
    # mapped drive, and longer than the 260 characters of Windows' old limit.
    def test_a_full_path_plays_from_anywhere_and_one_to_nothing_is_named_as_given(self):
        elsewhere = Path(tempfile.mkdtemp(prefix="kinolo-elders-"))
        self.addCleanup(shutil.rmtree, elsewhere)
        films = elsewhere / "les 3 \u0133sbeer"
        deep = elsewhere.joinpath(*[letter * 100 for letter in "abc"])
        for folder in (films, deep):
            folder.mkdir(parents=True)
            shutil.copy2(Path(FILMS) / "quadrants.avi", folder / "mijn film.avi")
        dosdevices = Path(self.prefix.path) / "dosdevices"
        (dosdevices / "unc" / "school").mkdir(parents=True, exist_ok=True)
        (dosdevices / "unc" / "school" / "films").symlink_to(elsewhere)
        (dosdevices / "m:").symlink_to(elsewhere)
        self.addCleanup((dosdevices / "m:").unlink)
        film = windows_path(films / "mijn film.avi")
        long_one = windows_path(deep / "mijn film.avi")
        self.assertGreater(len(long_one), 300)
        for path in [film, film.replace("\\", "/"), "\\\\?\\" + film, "\\\\school\\films\\les 3 \u0133sbeer\\mijn film.avi",
                     "M:\\les 3 \u0133sbeer\\mijn film.avi", long_one]:
            with self.subTest(path=path[:80]):
                self.assert_plays_until_esc(path)
        not_found = "' is niet gevonden" + CLOSING.replace("\n", "\r\n")
        url = "file:///" + film.replace("\\", "/")
        for path, quoted in [(windows_path(films / "weg.avi"), windows_path(films / "weg.avi")),
                             ("\\\\school\\films\\weg.avi", "\\\\school\\films\\weg.avi"),
                             (url, self.folder_in_windows + url)]:
            with self.subTest(path=path):
                run = self.start(path)
                caption, shown = self.read_system_box(run)
                self.assertEqual(shown, "'" + quoted + not_found)
                self.assert_ends_with_zero(run)

    def test_names_that_look_like_urls_or_devices_are_never_more_than_missing_files(self):
        not_found = "' is niet gevonden" + CLOSING.replace("\n", "\r\n")
        for name in ["http://127.0.0.1/film.avi", "http:film.avi", "NUL", "COM1.avi", "\\\\.\\pipe\\film.avi"]:
            with self.subTest(name=name):
                run = self.start(name)
                caption, shown = self.read_system_box(run)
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
        caption, shown = self.read_system_box(run)
        self.assertEqual(shown, "Geen filmpje gekozen" + CLOSING.replace("\n", "\r\n"))
        self.assert_ends_with_zero(run)

    # Windows' shell gives a new program's first window the keyboard; Wine stands in for it only
    # where it manages the windows itself (Wine 8's prefix here, see wine-run.sh).
    @unittest.skipIf(WINE_MAJOR_VERSION >= 10, "Wine 10 gives a captioned window no keyboard without a window manager")
    def test_the_dialog_takes_keys_from_the_start(self):
        run = self.start()
        self.assertTrue(self.prefix.wait_window(BOX_CLASS, "Kies een filmpje..."), run.output())
        self.x.key("Escape")
        caption, shown = self.read_system_box(run)
        self.assertEqual(shown, "Geen filmpje gekozen" + CLOSING.replace("\n", "\r\n"))
        self.assert_ends_with_zero(run)

        run = self.start()
        self.assertTrue(self.prefix.wait_window(BOX_CLASS, "Kies een filmpje..."), run.output())
        self.x.type("quadrants.avi")
        self.x.key("Return")
        self.assert_film_fills_screen()
        self.x.key("Escape")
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
        self.assert_film_fills_screen()
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_typed_name_that_names_no_file_comes_back_unchanged_and_cannot_be_opened(self):
        run = self.start_typing_in_the_dialog("bestaat-niet.avi")
        caption, shown = self.read_system_box(run)
        self.assertEqual(shown, "'" + self.folder_in_windows + "bestaat-niet.avi' kan niet worden geopend" +
                         CLOSING.replace("\n", "\r\n"))
        self.assert_ends_with_zero(run)

    def test_the_close_command_ends_the_program_with_zero(self):
        for how in ["Alt+F4", "the taskbar's close"]:
            with self.subTest(how=how):
                run = self.start_playing("quadrants.avi")
                if how == "Alt+F4":
                    self.assert_ends_at_once(run, "alt+F4")
                else:
                    self.prefix.close_command(self.prefix.wait_window(FORM_CLASS)[0])
                    self.assert_ends_with_zero(run)
                self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the close")


@unittest.skipIf(WINE_MAJOR_VERSION >= 10, "Wine 10's prefixes are the test build's own")
class WindowsInAStockPrefix(WineDesktop, OpensThatNeverReturn):
    """A Wine 8 prefix as Wine makes it, as on a stock Windows: Media Foundation's Media Engine
    present, Direct3D through OpenGL, the windows managed by the desktop's window manager, and a
    sound output (without one, films with sound go to MCI). Wine 8 shows no Direct3D picture in a
    child window (a bare program shows the engine's frames in a top-level window and none in a
    child), so these tests read the window, the boxes and the end, not the film."""

    stock_prefix = True
    desktop = (("openbox", "--sm-disable"),)
    program_env = {"KINOLO_DETAILS": "1"}
    with_sound_output = True

    def test_each_kind_of_film_opens_over_the_whole_screen_and_esc_ends_it(self):
        for film in ["quadrants.mp4", "quadrants.wmv", "quadrants.avi", "quadrants.mpg", "quadrants.mkv"]:
            with self.subTest(film=film):
                self.x.paint_root()
                run = self.start(film)
                self.assertTrue(self.prefix.wait_window(FORM_CLASS), run.output())
                self.assert_screen_black(run)
                self.assertIn(f"{film}' opened with Media Foundation", run.output())
                self.assertTrue(self.x.pointer_blank(), "the pointer shows over the film")
                self.assert_ends_at_once(run, "Escape")
                self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the end")

    def test_the_close_command_ends_the_program(self):
        run = self.start("quadrants.mp4")
        self.assertTrue(self.prefix.wait_window(FORM_CLASS), run.output())
        self.assert_screen_black(run)
        self.assert_ends_at_once(run, "alt+F4")

    def test_each_warning_shows_its_text_and_its_ok_ends_the_program(self):
        cases = [(("nope.avi",), "'" + self.folder_in_windows + "nope.avi' is niet gevonden"),
                 (("garbage.avi",), "'" + self.folder_in_windows + "garbage.avi' kan niet worden geopend"),
                 ((), "Geen filmpje gekozen")]
        for arguments, text in cases:
            with self.subTest(arguments=arguments):
                run = self.start(*arguments)
                if not arguments:
                    self.assertTrue(self.prefix.wait_window(BOX_CLASS, "Kies een filmpje..."), run.output())
                    self.x.key("Escape")
                boxes = self.prefix.wait_window(BOX_CLASS)
                self.assertEqual(len(boxes), 1, run.output())
                self.assertEqual("\n".join(boxes[0].texts("Static")), text + CLOSING.replace("\n", "\r\n"))
                self.assert_ends_at_once(run, "Return")


@unittest.skipIf(WINE_MAJOR_VERSION < 10, "Wine 8 shows no Direct3D picture in a child window")
class ThroughMediaFoundation(WineDesktop):
    """Films through the Media Engine, as on a stock Windows 10 or 11 with a sound output: the
    picture is stretched over the whole screen."""

    program_env = {"KINOLO_DETAILS": "1"}
    with_sound_output = True

    def assert_corners_filled(self, run):
        missed = self.corner_never_filled(timeout_ms=20000)
        self.assertIsNone(missed, f"{missed}: {run.output()}")


class WindowsMediaFoundation(ThroughMediaFoundation):
    def test_films_of_every_kind_play_stretched_over_the_whole_screen_until_esc(self):
        shutil.copy2(Path(FILMS) / "quadrants.mp4", self.folder.path / "mp4-inside.avi")
        shutil.copy2(Path(FILMS) / "quadrants.mp4", self.folder.path / "quadrants.mov")
        for film in ["quadrants.mp4", "quadrants.mov", "quadrants.mkv", "quadrants.webm", "quadrants.wmv",
                     "quadrants.mpg", "quadrants.avi", "mp4-inside.avi"]:
            with self.subTest(film=film):
                self.x.paint_root()
                run = self.start(film)
                self.assert_corners_filled(run)
                self.assertIn(f"{film}' opened with Media Foundation", run.output())
                self.assertTrue(self.x.pointer_blank(), "the pointer shows over the film")
                self.assert_ends_at_once(run, "Escape")
                self.assertFalse(self.x.pointer_blank(), "the pointer stays hidden after the end")

    def test_a_film_with_two_video_streams_shows_its_first_and_no_window_of_the_devices(self):
        run = self.start("two-pictures.mpg")
        self.assert_corners_filled(run)
        self.assert_no_window_but_the_programs(run)
        self.assert_ends_at_once(run, "Escape")

    def test_the_last_picture_stays_after_the_end_until_esc(self):
        run = self.start("short.avi")
        self.assert_corners_filled(run)
        time.sleep(3.0)
        self.assert_still_showing(run)
        self.assert_ends_at_once(run, "Escape")

    def test_a_film_the_engine_refuses_plays_through_mci(self):
        run = self.start("cinepak.avi")
        self.assert_corners_filled(run)
        self.assertIn("cinepak.avi' opened with MCI (Media Foundation: ", run.output())
        self.assert_ends_at_once(run, "Escape")

    # A WMV: Wine 10's DirectShow shows no picture of an MPEG-4 AVI with MP3 sound once a sound
    # server takes the sound (see WindowsSound).
    def test_without_the_media_engine_the_system_device_plays_the_film(self):
        run = self.start("quadrants.wmv", extra_env={"KINOLO_WINE_DLL_OVERRIDES": "mfmediaengine=d"})
        self.assert_corners_filled(run)
        self.assertIn("quadrants.wmv' opened with MCI (Media Foundation: Media Foundation is not installed)",
                      run.output())
        self.assert_ends_at_once(run, "Escape")

    def test_garbage_missing_and_empty_films_each_give_their_box_and_name_what_each_device_said(self):
        cases = [("garbage.avi", "kan niet worden geopend", r"garbage\.avi' could not be opened: Media Foundation: .+; MCI: .+"),
                 ("empty.avi", "kan niet worden geopend", r"empty\.avi' could not be opened: Media Foundation: .+; MCI: .+"),
                 ("nope.avi", "is niet gevonden", None)]
        for film, said, reason in cases:
            with self.subTest(film=film):
                run = self.start(film)
                _, text = self.read_system_box(run)
                self.assertEqual(text, "'" + self.folder_in_windows + film + "' " + said +
                                 CLOSING.replace("\n", "\r\n"), run.output())
                self.assert_ends_with_zero(run)
                if reason:
                    self.assertRegex(run.output(), reason)

    def test_a_film_damaged_after_its_start_leaves_its_box_or_its_last_picture(self):
        for film in ["broken-middle.avi", "truncated.mp4"]:
            with self.subTest(film=film):
                run = self.start(film)
                boxes = self.prefix.wait_window(BOX_CLASS, timeout=6)
                if boxes:
                    self.read_system_box(run)
                    self.assert_ends_with_zero(run)
                    continue
                self.assertTrue(run.running(), run.output())
                self.assert_ends_at_once(run, "Escape")


class ScreenChanges:
    """The primary display's mode changed inside the prefix (ChangeDisplaySettingsExW, through
    wineprobe), as Windows changes it when a projector is plugged in, and every top-level window
    is told (WM_DISPLAYCHANGE); a RandR change made outside Wine reaches its metrics but tells no
    window. No window manager, Wine's windows its own."""

    # The film that plays, and the one whose end has come with its last picture kept.
    films = [("quadrants.avi", 0), ("short.avi", 2.5)]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        add_small_mode(cls.x)

    def set_mode(self, width, height):
        said = subprocess.run(self.prefix.command(WINEPROBE, "mode", str(width), str(height)), env=self.prefix.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(said.returncode, 0, said.stdout.decode(errors="replace"))

    def assert_follows(self, run, width, height, what):
        points = picture(width, height)
        started = time.monotonic()
        while time.monotonic() < started + FOLLOW_BOUND_S and not all(
                near(self.x.pixel(x, y), colour) for (x, y), colour in points):
            time.sleep(0.02)
        took = time.monotonic() - started
        shown = [((x, y), self.x.pixel(x, y)) for (x, y), _ in points]
        self.assertLess(took, FOLLOW_BOUND_S, f"{what}: {shown}\n{run.output()}")
        print(f"windows_test: {what}: followed in {took:.2f} s")
        self.assertTrue(self.x.pointer_blank(), f"{what}: the pointer shows")

    def test_the_picture_follows_a_smaller_and_a_larger_mode_while_playing_and_after_the_end(self):
        for film, wait_s in self.films:
            with self.subTest(film=film):
                run = self.start(film)
                try:
                    self.assert_film_fills_screen()
                    time.sleep(wait_s)
                    self.set_mode(1280, 720)
                    self.assert_follows(run, 1280, 720, f"{film}: shrunk")
                    self.set_mode(WIDTH, HEIGHT)
                    self.assert_follows(run, WIDTH, HEIGHT, f"{film}: grown")
                    self.assert_ends_at_once(run, "Escape")
                finally:
                    self.set_mode(WIDTH, HEIGHT)
                    run.kill()


class WindowsScreenChanges(ScreenChanges, WineDesktop):
    # Wine's DirectShow (8 and 10) does not draw the picture it holds again when its window is
    # painted (Windows' does), so under Wine a stopped MCI film's picture cannot follow.
    films = ScreenChanges.films[:1]


class WindowsMediaFoundationScreenChanges(ScreenChanges, ThroughMediaFoundation):
    # A film that plays. Under Wine 10 a stopped film's picture follows a smaller mode, but after
    # growing back it went black in most runs (the program presented its picture again each time
    # it was asked); why is not yet known, so that case is not claimed.
    films = [("quadrants.mp4", 0)]


class WindowsMediaFoundationWithoutSound(ThroughMediaFoundation):
    """A system with no sound output: the engine would wait for one before its first picture."""

    with_sound_output = False

    def test_a_film_with_sound_plays_through_mci_and_one_without_through_the_engine(self):
        for film, device in [("quadrants.mp4", "MCI (Media Foundation: the film has sound and the system has no"
                                               " sound output)"), ("silent.mp4", "Media Foundation")]:
            with self.subTest(film=film):
                run = self.start(film)
                self.assert_corners_filled(run)
                self.assertIn(f"{film}' opened with {device}", run.output())
                self.assert_ends_at_once(run, "Escape")


class WindowsMediaFoundationSound(ThroughMediaFoundation, sound_test.WithASoundServer):
    """The sound tests through Media Foundation (Wine 10): an H.264 MP4 with AAC sound, and an MP3
    on a black screen."""

    film = "quadrants.mp4"
    sound_only_film = "sound-only.mp3"


class WindowsSound(WineDesktop, sound_test.WithASoundServer):
    """The sound tests of the Linux build, with Wine's sound going to the session's PulseAudio
    server. The film is the WMV of the Windows sample film: Wine 10 (Debian 13) shows no
    picture of an MPEG-4 AVI with MP3 sound once a sound server takes the sound (Wine 8 does; with
    no sound server both do). Wine's DirectShow device opens no sound-only MP3, so the sound-only
    film is a WAV (the system's wave audio device)."""

    film = "quadrants.wmv"
    sound_only_film = "sound-only.wav"


if __name__ == "__main__":
    unittest.main()
