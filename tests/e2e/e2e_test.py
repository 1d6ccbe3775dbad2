"""The built program in a real X server with real films, driven with real key presses."""
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import BLACK, CLOSING, GREEN, HEIGHT, REPEATED_STARTS, WIDTH, EndToEnd, near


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
        # No sound device here: the sound libraries' probes must not talk.
        self.assertEqual(run.foreign_lines(), [])

    def test_the_screen_goes_from_the_desktop_to_black_or_the_film_never_white(self):
        watcher = self.x.watch_pixel(WIDTH // 2 + 200, HEIGHT // 2 - 200, 4000)
        run = self.start("quadrants.avi")
        seen = [tuple(map(int, line.split())) for line in watcher.communicate(timeout=10)[0].splitlines()]
        self.assertTrue(seen and near(seen[-1], GREEN), f"the film never showed: {seen}")
        self.assertFalse([c for c in seen if min(c) > 200], f"a light flash before the film: {seen}")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_the_film_starts_at_its_first_picture(self):
        watcher = self.x.watch_frames(4000, cells=8)
        run = self.start("numbered.avi")
        numbers = self.x.frame_numbers(watcher)
        self.assertTrue(numbers, "no numbered picture ever showed")
        self.assertEqual(numbers[0], 0, f"the first picture on the screen was number {numbers[0]}")
        self.assertEqual(numbers, sorted(numbers), "the pictures came out of order")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_on_a_dutch_desktop_the_film_plays(self):
        # A locale of its own, made from the system's locale sources; Dutch writes a decimal comma.
        locales = tempfile.mkdtemp(prefix="kinolo-locales-")
        self.addCleanup(shutil.rmtree, locales, True)
        subprocess.run(["localedef", "-i", "nl_NL", "-f", "UTF-8", f"{locales}/nl_NL.UTF-8"], check=True)
        run = self.start("quadrants.avi", extra_env={"LOCPATH": locales, "LC_ALL": "nl_NL.UTF-8"})
        self.assert_film_fills_screen()
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_at_twice_the_pixel_density_the_film_still_fills_the_screen(self):
        run = self.start("quadrants.avi", extra_env={"QT_SCALE_FACTOR": "2"})
        self.assert_film_fills_screen()
        # No seam at the middle, where a picture of a quarter of the screen would end.
        for x, y in [(WIDTH // 2 - 4, HEIGHT // 2 - 4), (WIDTH // 2 + 4, HEIGHT // 2 + 4)]:
            self.assertNotEqual(self.x.pixel(x, y), BLACK)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_other_keys_and_clicks_change_nothing(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        self.x.key("a", "space", "Return", "q", "ctrl+c", "Left", "F1", "alt+F4")
        self.x.click(1)
        self.x.click(3)
        time.sleep(0.5)
        self.assert_still_showing_the_film_until_esc(run)

    def test_after_the_end_the_last_picture_stays_until_esc(self):
        run = self.start("short.avi")
        self.assert_film_fills_screen()
        time.sleep(2.5)
        self.assert_still_showing_the_film_until_esc(run)

    def assert_still_showing_the_film_until_esc(self, run):
        self.assertTrue(run.running(), run.output())
        self.assert_film_fills_screen(timeout_ms=500)
        self.assertTrue(self.x.pointer_blank())
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_film_with_only_sound_keeps_the_whole_screen_black(self):
        run = self.start("sound-only.mp3")
        self.assert_screen_black(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_a_desktop_ending_its_session_ends_the_program_cleanly(self):
        # Logging out sends SIGTERM; Ctrl+C in a terminal SIGINT.
        for request in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(request=request.name, showing="the film"):
                run = self.start("quadrants.avi")
                self.assert_film_fills_screen()
                self.assertTrue(self.x.pointer_blank())
                run.process.send_signal(request)
                self.assert_ends_with_zero(run, timeout=2)
            with self.subTest(request=request.name, showing="the dialog"):
                run = self.start()
                self.assertTrue(self.x.wait_windows(run.process.pid), run.output())
                run.process.send_signal(request)
                self.assert_ends_with_zero(run, timeout=2)

    def test_a_session_that_asks_qt_for_wayland_still_shows_the_film(self):
        # Many Wayland sessions set this; the film is drawn through X11 (XWayland) all the same.
        run = self.start("quadrants.avi", extra_env={"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-9"})
        self.assert_film_fills_screen()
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
        run.closed_windows += windows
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


class UnderOpenboxWithAPanel(EndToEnd):
    desktop = (("openbox", "--sm-disable"), ("tint2",))

    def test_the_film_covers_the_screen_above_the_panel_and_the_close_command_ends_the_program(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        time.sleep(1.5)
        self.assert_film_fills_screen(timeout_ms=200)  # still above the panel
        self.assertTrue(self.x.pointer_blank())
        windows = self.x.visible_windows(run.process.pid)
        self.assertEqual(len(windows), 1)
        state = self.x.run("xprop", "-id", windows[0], "_NET_WM_STATE").stdout
        self.assertIn("_NET_WM_STATE_FULLSCREEN", state)

        self.x.run("wmctrl", "-i", "-c", windows[0])
        self.assert_ends_with_zero(run)
        self.assertFalse(self.x.pointer_blank())


    def test_the_window_goes_to_the_screen_full_screen_and_is_never_taken_out_of_it(self):
        # Moved while full screen, a Qt window is taken out of full screen and put back; a window
        # manager that reads its state in between (weston's) maps it as an ordinary window.
        watcher = self.x.watch_state_requests(20000)
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        requests = self.x.stop_watching(watcher)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)
        full_screen = [line for line in requests if line.startswith("state") and "_NET_WM_STATE_FULLSCREEN" in line]
        self.assertTrue(full_screen, requests)
        self.assertEqual([line for line in full_screen if " add " not in line], [], requests)

    def test_every_start_is_full_screen_even_under_load(self):
        # Two busy processes alongside, as on a school PC doing its updates: a window manager
        # that gets to place the window before it asks for the screen never gives it the screen.
        load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
        try:
            for start in range(REPEATED_STARTS):
                with self.subTest(start=start):
                    run = self.start("quadrants.avi")
                    self.assert_film_fills_screen()
                    windows = self.x.visible_windows(run.process.pid)
                    state = self.x.run("xprop", "-id", windows[0], "_NET_WM_STATE").stdout if windows else ""
                    self.assertIn("_NET_WM_STATE_FULLSCREEN", state)
                    self.x.key("Escape")
                    self.assert_ends_with_zero(run, timeout=5)
        finally:
            for process in load:
                process.kill()
                process.wait()

    def test_a_film_with_only_sound_keeps_the_whole_screen_black_above_the_panel(self):
        run = self.start("sound-only.mp3")
        self.assert_screen_black(run)
        self.x.key("Escape")
        self.assert_ends_with_zero(run)


class UnderXfwm(UnderOpenboxWithAPanel):
    # xfwm4 reads its settings over a session bus. (With tint2's default "top" layer, xfwm4 keeps
    # that panel above every full-screen window, mpv's and ffplay's too; xfce's own panel it does not.)
    desktop = (("dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"),)


if __name__ == "__main__":
    unittest.main()
