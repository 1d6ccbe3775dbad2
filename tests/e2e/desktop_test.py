"""What a desktop expects of the program: the screen saver held off while the film plays, and the
film on the primary screen only."""
import os
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

from harness import CLOSING, FILMS, PROGRAM, EndToEnd, near
from xsession import HEIGHT, WIDTH, ProgramFolder, XServer

XPROBE = os.environ.get("XPROBE", "xprobe")
SYSTEM_PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable


def start_session_bus():
    """A private session bus: the daemon and its address."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                              text=True)
    return daemon, daemon.stdout.readline().strip()


class SessionBus:
    """A private session bus with a stand-in screen saver on it."""

    def __init__(self):
        self.daemon, self.address = start_session_bus()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.service = subprocess.Popen([SYSTEM_PYTHON, str(Path(__file__).with_name("fake_screensaver.py"))],
                                        env=env, stdout=subprocess.PIPE, text=True)
        if self.service.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in screen saver did not start")
        self.calls = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.service.stdout:
            self.calls.append(line.split())

    def stop(self):
        self.service.terminate()
        self.daemon.terminate()
        self.service.wait(5)
        self.daemon.wait(5)


class ScreenSaverHeldOff(EndToEnd):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x.run("xset", "s", "2", "0")
        cls.bus = SessionBus()
        cls.x.env["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address

    @classmethod
    def tearDownClass(cls):
        cls.bus.stop()
        super().tearDownClass()

    def saver(self):
        return self.x.run(XPROBE, "screensaver").stdout.strip()

    def wait_saver(self, state, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.saver() == state:
                return True
            time.sleep(0.2)
        return False

    def test_the_screen_saver_stays_off_while_the_film_plays_and_comes_back_after(self):
        self.x.key("shift")  # the idle time starts now
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        for _ in range(3):
            time.sleep(1.0)
            self.assertNotEqual(self.saver(), "on", "the screen saver came on during the film")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)
        self.assertTrue(self.wait_saver("on", 5), "the screen saver did not come back after the program")

        # The desktop's own screen saver service was asked too, and given back its inhibition.
        inhibits = [c for c in self.bus.calls if c[0] == "inhibit"]
        self.assertTrue(inhibits, f"no inhibit over the session bus: {self.bus.calls}")
        cookie, sender = inhibits[-1][1], inhibits[-1][2]
        time.sleep(0.5)
        released = [c for c in self.bus.calls if (c[0] == "uninhibit" and c[1] == cookie) or c == ["left", sender]]
        self.assertTrue(released, f"the inhibition was never released: {self.bus.calls}")

    def test_the_screen_saver_comes_back_when_the_film_has_ended(self):
        self.bus.calls.clear()
        self.x.key("shift")
        run = self.start("short.avi")
        self.assert_film_fills_screen()
        self.assertTrue(self.wait_saver("on", 8), "the screen saver stayed off after the end of the film")
        self.assertTrue(run.running(), "the program ended with the film")
        uninhibits = [c for c in self.bus.calls if c[0] == "uninhibit"]
        self.assertTrue(uninhibits, f"not given back at the end of the film: {self.bus.calls}")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)


class TwoScreensSideBySide(EndToEnd):
    """One X screen of 3840x1080 shown as two monitors side by side; the left one is primary."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(width=2 * WIDTH, height=HEIGHT)
        cls.x.run("xrandr", "--setmonitor", "left", f"{WIDTH}/508x{HEIGHT}/286+0+0", "screen")
        cls.x.run("xrandr", "--setmonitor", "right", f"{WIDTH}/508x{HEIGHT}/286+{WIDTH}+0", "none")
        cls.folder = ProgramFolder(PROGRAM, FILMS)

    def test_the_film_covers_the_primary_screen_only(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        for x, y in [(WIDTH + 8, 8), (2 * WIDTH - 9, HEIGHT - 9), (WIDTH + WIDTH // 2, HEIGHT // 2)]:
            self.assertTrue(near(self.x.pixel(x, y), (0x33, 0x66, 0x99), tolerance=2),
                            f"the film reached the other screen at {x},{y}")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)


class ScreenReader(EndToEnd):
    """What a screen reader reads of the program through AT-SPI, on a session whose accessibility
    bus is switched on as a screen reader switches it on."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.daemon, address = start_session_bus()
        cls.x.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The session bus starts the accessibility bus's launcher when it is first asked for.
        switched_on = cls.x.run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                                "string:IsEnabled", "variant:boolean:true", check=False, timeout=30)
        if switched_on.returncode != 0:
            cls.daemon.terminate()
            raise RuntimeError(f"the accessibility bus did not start: {switched_on.stderr}")

    @classmethod
    def tearDownClass(cls):
        # The accessibility bus and its registry go with the session bus.
        cls.daemon.terminate()
        cls.daemon.wait(5)
        super().tearDownClass()

    def read_tree(self, run, wanted, timeout=15):
        """The program's accessible objects as (role, name, description), once one of them is
        wanted (None in wanted matches any part)."""
        deadline = time.monotonic() + timeout
        while True:
            listing = subprocess.run([SYSTEM_PYTHON, str(Path(__file__).with_name("accessible_tree.py")),
                                      str(run.process.pid)], env=self.x.env, capture_output=True, text=True,
                                     timeout=30).stdout
            tree = [tuple(part.strip() for part in line.split(" | ")) for line in listing.splitlines()]
            if self.find(tree, wanted) or time.monotonic() > deadline:
                return tree
            time.sleep(0.3)

    @staticmethod
    def find(tree, wanted):
        return [node for node in tree if all(w is None or w == part for w, part in zip(wanted, node))]

    # Its role is the toolkit's own for a top-level widget (a filler to AT-SPI).
    def test_the_film_window_tells_what_plays_and_how_to_stop_it(self):
        run = self.start("quadrants.avi")
        self.assert_film_fills_screen()
        window = (None, "Kinolo", "De film speelt. Druk op Escape om te stoppen.")
        tree = self.read_tree(run, window)
        self.assertTrue(self.find(tree, window), f"{tree}\n{run.output()}")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)

    def test_the_dialog_speaks_the_desktops_language_and_keeps_its_own_title_and_kinds(self):
        labels = {
            "nl_NL.UTF-8": ["Zoeken in:", "Bestandsnaam:", "Bestanden van type:", "Openen", "Annuleren"],
            "de_DE.UTF-8": ["Suchen in:", "Dateiname:", "Dateien des Typs:", "\u00d6ffnen", "Abbrechen"],
            "C.UTF-8": ["Look in:", "File name:", "Files of type:", "Open", "Cancel"],
        }
        for language, texts in labels.items():
            with self.subTest(language=language):
                run = self.start(extra_env={"LANG": language, "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""})
                tree = self.read_tree(run, ("label", texts[0], None))
                names = [name for _, name, _ in tree]
                for text in texts:
                    self.assertIn(text, names, f"{language}: {tree}\n{run.output()}")
                self.assertEqual(tree[1][:2], ("dialog", "Kies een filmpje..."))
                self.assertIn(("combo box", "WMV", ""), tree)
                self.assertIn(("combo box", str(self.folder.path), ""), tree)
                windows = self.x.wait_windows(run.process.pid)
                self.x.focus(windows[0])
                self.x.key("Escape")
                run.closed_windows += windows
                self.assertEqual(self.read_box(run), f"Geen filmpje gekozen{CLOSING}")
                self.assert_ends_with_zero(run)


if __name__ == "__main__":
    unittest.main()
