"""On a Wayland desktop: headless sway with a bar and XWayland, as Debian's and Ubuntu's Wayland
sessions have them. Not yet in the default run: under load a start still now and then comes up
tiled below the bar instead of full screen (the window manager's XWayland side does not always
take the full-screen state the window asks for before it is mapped). The program runs through XWayland; the screen is read with grim, the window
state with swaymsg, keys come from wtype. sway refuses to run as root, so as root the compositor
and the program run as "nobody"."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import CORNERS, FILMS, PROGRAM, near
from xsession import HEIGHT, WIDTH, ProgramFolder

SWAY_CONFIG = f"""xwayland enable
output HEADLESS-1 resolution {WIDTH}x{HEIGHT}
bar {{
  position top
  status_command while true; do date; sleep 1; done
}}
"""


@unittest.skipUnless(shutil.which("sway") and shutil.which("grim") and shutil.which("wtype"), "needs sway, grim, wtype")
class UnderSwayThroughXWayland(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Its own user and group, no others: sway will not run with root's.
        cls.as_user = {"user": "nobody", "group": "nogroup", "extra_groups": []} if os.getuid() == 0 else {}
        cls.user = cls.as_user.get("user")
        cls.base = Path(tempfile.mkdtemp(prefix="kinolo-sway-"))
        cls.base.chmod(0o755)
        cls.runtime = cls.base / "runtime"
        cls.runtime.mkdir(mode=0o700)
        if cls.user:
            shutil.chown(cls.runtime, cls.user)
        config = cls.base / "config"
        config.write_text(SWAY_CONFIG)
        config.chmod(0o644)
        cls.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(cls.runtime),
                   "XDG_RUNTIME_DIR": str(cls.runtime), "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                   "WLR_RENDERER": "pixman"}
        if "suppressions=" in os.environ.get("LSAN_OPTIONS", ""):
            # The sanitizer build's suppressions must be readable by that user too.
            readable = cls.base / "lsan.supp"
            shutil.copy(os.environ["LSAN_OPTIONS"].split("suppressions=")[1].split(":")[0], readable)
            readable.chmod(0o644)
            cls.env["LSAN_OPTIONS"] = f"suppressions={readable}"
            cls.env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "")
        cls.sway = subprocess.Popen(["sway", "-c", str(config)], env=cls.env, **cls.as_user,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 15
        while not (list(cls.runtime.glob("sway-ipc.*.sock")) and (cls.runtime / "wayland-1").exists()):
            if time.monotonic() > deadline or cls.sway.poll() is not None:
                raise RuntimeError("sway did not start")
            time.sleep(0.1)
        cls.env["SWAYSOCK"] = str(next(cls.runtime.glob("sway-ipc.*.sock")))
        cls.env["WAYLAND_DISPLAY"] = "wayland-1"
        # The X display sway's XWayland serves is the one it gives the programs it starts.
        display_file = cls.runtime / "display"
        cls.swaymsg("exec", f"printenv DISPLAY > {display_file}")
        while not display_file.exists() or not display_file.read_text().strip():
            if time.monotonic() > deadline:
                raise RuntimeError("sway's XWayland has no display")
            time.sleep(0.1)
        cls.env["DISPLAY"] = display_file.read_text().strip()
        cls.folder = ProgramFolder(PROGRAM, FILMS)
        for path in [cls.folder.path, *cls.folder.path.iterdir()]:
            path.chmod(0o755)

    @classmethod
    def tearDownClass(cls):
        os.killpg(cls.sway.pid, 15)
        cls.sway.wait(10)
        cls.folder.remove()
        shutil.rmtree(cls.base, ignore_errors=True)

    @classmethod
    def swaymsg(cls, *arguments):
        return subprocess.run(["swaymsg", *arguments], env=cls.env, **cls.as_user, capture_output=True, text=True,
                              timeout=10).stdout

    def run_as_user(self, *command):
        return subprocess.run(command, env=self.env, **self.as_user, capture_output=True, timeout=10)

    def pixel(self, x, y):
        ppm = self.run_as_user("grim", "-t", "ppm", "-g", f"{x},{y} 1x1", "-").stdout
        return tuple(ppm[-3:]) if len(ppm) >= 3 else None

    def wait_film_fills_output(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(near(self.pixel(x, y) or (0, 0, 0), colour) for (x, y), colour in CORNERS):
                return True
            time.sleep(0.1)
        return False

    def kinolo_window(self):
        """The program's window in sway's tree, or an empty one."""
        stack = [json.loads(self.swaymsg("-t", "get_tree") or "{}")]
        while stack:
            node = stack.pop()
            if (node.get("window_properties") or {}).get("class") == "kinolo":
                return node
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return {}

    def start(self, *arguments, extra_env=None):
        log = tempfile.TemporaryFile()
        process = subprocess.Popen([str(self.folder.program), *arguments], env=dict(self.env, **(extra_env or {})),
                                   **self.as_user, cwd=str(self.base), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        return process, log

    def end_with_escape(self, process, log):
        self.run_as_user("wtype", "-s", "600", "-k", "Escape")
        try:
            status = process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            status = None
        log.seek(0)
        output = log.read().decode(errors="replace")
        log.close()
        self.assertEqual(status, 0, output)

    def test_every_start_fills_the_output_above_the_bar_even_under_load(self):
        load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
        try:
            for start in range(20):
                with self.subTest(start=start):
                    process, log = self.start("quadrants.avi")
                    filled = self.wait_film_fills_output()
                    window = self.kinolo_window()
                    self.assertTrue(filled, f"{[self.pixel(x, y) for (x, y), _ in CORNERS]} "
                                            f"mode {window.get('fullscreen_mode')} {window.get('rect')}")
                    self.assertEqual(window.get("fullscreen_mode"), 1)
                    self.end_with_escape(process, log)
        finally:
            for process in load:
                process.kill()
                process.wait()

    def test_a_session_that_asks_qt_for_wayland_still_fills_the_output(self):
        process, log = self.start("quadrants.avi", extra_env={"QT_QPA_PLATFORM": "wayland"})
        self.assertTrue(self.wait_film_fills_output(), [self.pixel(x, y) for (x, y), _ in CORNERS])
        self.end_with_escape(process, log)

    def test_a_film_with_only_sound_keeps_the_whole_output_black(self):
        process, log = self.start("sound-only.mp3")
        deadline = time.monotonic() + 10
        points = [(8, 8), (WIDTH - 9, 8), (8, HEIGHT - 9), (WIDTH - 9, HEIGHT - 9), (WIDTH // 2, HEIGHT // 2)]
        while time.monotonic() < deadline and not all(near(self.pixel(x, y) or (255,) * 3, (0, 0, 0), 10)
                                                       for x, y in points):
            time.sleep(0.1)
        time.sleep(1.0)
        for x, y in points:
            self.assertTrue(near(self.pixel(x, y), (0, 0, 0), 10), f"{x},{y}: {self.pixel(x, y)}")
        self.end_with_escape(process, log)


if __name__ == "__main__":
    unittest.main()
