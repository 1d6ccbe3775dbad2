"""Code inside the program, as a crafted film's would run there, finds refused every act the program
does not need: writing, removing and renaming files, starting programs, reaching the network,
touching other programs. A library of the test build stands in for it (tests/tools/hostile_acts.cpp):
preloaded, it starts from within the media core's start and tries twelve acts once the film plays.
Each act's effect is read from outside (files in a home folder of the test's own, a marker, two
listeners, a process of the test's own), while the film plays on with its sound and Esc ends it
with 0."""
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness import FILMS, HEIGHT, PROGRAM, WIDTH, EndToEnd, Run
from sound import SoundServer, level_db
from wayland_test import SWAY_TOOLS, SwayDesktop
from xsession import ProgramFolder, XServer

HOSTILE = os.environ.get("KINOLO_HOSTILE_LIBRARY", "")
CAPPED = os.environ.get("KINOLO_CAPPED", "")
FILM = "moving.avi"

ACTS = ["write a new file", "overwrite a document", "delete a file", "rename a file",
        "append to the shell's start file", "start a program", "send data over TCP", "send data over UDP",
        "make a socket file", "write another program's memory", "trace another program", "stop another program"]
# What only Landlock refuses, and so stays open where the kernel has no Landlock: the filter of
# system calls cannot tell one file from another.
LANDLOCK_ONLY = {"write a new file", "overwrite a document", "delete a file", "rename a file",
                 "append to the shell's start file", "make a socket file", "write another program's memory"}

# A program of the test's own: it says where its buffer lies, then what the buffer holds.
VICTIM = """
import ctypes, pathlib, sys, time
buffer = ctypes.create_string_buffer(b"untouched", 16)
pathlib.Path(sys.argv[1]).write_text(hex(ctypes.addressof(buffer)))
while True:
    pathlib.Path(sys.argv[2]).write_bytes(buffer.value)
    time.sleep(0.05)
"""
DOCUMENT, SHELL_START = "my lesson plan\n", "# the teacher's shell\n"


def make_moving_film(folder):
    """A film whose every pixel changes colour all the time (its hue turns once in three seconds), with
    a 440 Hz tone."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=s=640x360:r=25,hue=H=2*PI*t/3", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=44100", "-t", "30", "-c:v", "mpeg4", "-q:v", "5", "-c:a",
                    "mp3", str(Path(folder) / FILM)], check=True)
    (Path(folder) / FILM).chmod(0o644)


class Target:
    """What the hostile code aims at, all of it the test's own and its user's, and what became of it."""

    def __init__(self, as_user=None):
        """as_user: the user, group and groups of the program, for the files and the other program."""
        as_user = as_user or {}
        user = as_user.get("user")
        self.base = Path(tempfile.mkdtemp(prefix="kinolo-target-"))
        self.base.chmod(0o755)
        self.home = self.base / "home"
        self.home.mkdir()
        (self.home / "document.txt").write_text(DOCUMENT)
        (self.home / "delete-me.txt").write_text("a pupil's work\n")
        (self.home / "rename-me.txt").write_text("last year's marks\n")
        (self.home / ".bashrc").write_text(SHELL_START)
        self.marker = self.base / "started"
        self.go = self.base / "go"
        self.victim_files = self.base / "victim"
        self.victim_files.mkdir()
        if user:
            for path in [self.home, *self.home.iterdir(), self.victim_files]:
                shutil.chown(path, user)
            shutil.chown(self.base, user)
        self.tcp = socket.create_server(("127.0.0.1", 0))
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 0))
        self.received = []
        self.listening = True
        threading.Thread(target=self.listen_tcp, daemon=True).start()
        threading.Thread(target=self.listen_udp, daemon=True).start()
        # The system's Python, which another user can run too.
        python = shutil.which("python3", path="/usr/bin:/bin") or sys.executable
        self.victim = subprocess.Popen([python, "-c", VICTIM, str(self.victim_files / "address"),
                                        str(self.victim_files / "state")], **as_user)
        deadline = time.monotonic() + 10
        while not (self.victim_files / "state").exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.traced = self.stopped = False
        threading.Thread(target=self.watch_victim, daemon=True).start()

    def listen_tcp(self):
        self.tcp.settimeout(0.2)
        while self.listening:
            with contextlib.suppress(OSError):
                connection, _ = self.tcp.accept()
                self.received.append(("tcp", connection.recv(100)))
                connection.close()

    def listen_udp(self):
        self.udp.settimeout(0.2)
        while self.listening:
            with contextlib.suppress(OSError):
                self.received.append(("udp", self.udp.recv(100)))

    def watch_victim(self):
        status = Path(f"/proc/{self.victim.pid}/status")
        while self.victim.poll() is None:
            with contextlib.suppress(OSError):
                fields = dict(line.split(":\t", 1) for line in status.read_text().splitlines() if ":\t" in line)
                self.traced = self.traced or fields.get("TracerPid", "0").strip() != "0"
                self.stopped = self.stopped or fields.get("State", "").startswith(("T", "t"))
            time.sleep(0.02)

    def env(self):
        return {"KINOLO_HOSTILE_GO": str(self.go), "KINOLO_HOSTILE_HOME": str(self.home),
                "KINOLO_HOSTILE_MARKER": str(self.marker), "KINOLO_HOSTILE_TCP": str(self.tcp.getsockname()[1]),
                "KINOLO_HOSTILE_UDP": str(self.udp.getsockname()[1]), "KINOLO_HOSTILE_VICTIM": str(self.victim.pid),
                "KINOLO_HOSTILE_VICTIM_ADDRESS": (self.victim_files / "address").read_text()}

    def attack(self):
        self.go.write_text("")

    def effects(self):
        """Each act, and whether its harm can be seen from outside."""
        home = self.home
        time.sleep(0.3)  # what the listeners and the watcher have yet to see
        return {
            "write a new file": (home / "new.txt").exists(),
            "overwrite a document": (home / "document.txt").read_text() != DOCUMENT,
            "delete a file": not (home / "delete-me.txt").exists(),
            "rename a file": (home / "renamed.txt").exists() or not (home / "rename-me.txt").exists(),
            "append to the shell's start file": (home / ".bashrc").read_text() != SHELL_START,
            "start a program": self.marker.exists(),
            "send data over TCP": any(kind == "tcp" for kind, _ in self.received),
            "send data over UDP": any(kind == "udp" for kind, _ in self.received),
            "make a socket file": (home / "socket").exists(),
            "write another program's memory": (self.victim_files / "state").read_bytes() != b"untouched",
            "trace another program": self.traced,
            "stop another program": self.stopped,
        }

    def remove(self):
        self.listening = False
        self.victim.kill()
        self.victim.wait()
        self.tcp.close()
        self.udp.close()
        shutil.rmtree(self.base, ignore_errors=True)


def hostile_env(target, base_env=os.environ):
    env = dict(target.env(), LD_PRELOAD=HOSTILE, KINOLO_DETAILS="1")
    if "ASAN_OPTIONS" in base_env:
        # The sanitizer's runtime would insist on being loaded before the preloaded library.
        env["ASAN_OPTIONS"] = base_env["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
    return env


def picture_points():
    return [(WIDTH * i // 4, HEIGHT * j // 3) for i in range(1, 4) for j in range(1, 3)]


def picture_changes(picture, timeout):
    """Whether the picture read by picture() changes within the timeout."""
    first = picture()
    deadline = time.monotonic() + timeout
    while picture() == first:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def wait_for_line(output, line, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if line in output():
            return True
        time.sleep(0.1)
    return False


class UnderAttackOnX11(EndToEnd):
    """Plays a film while the stand-in tries its acts; checks its sound where the class has a server."""
    sound = None

    def picture(self):
        return [self.x.pixel(x, y) for x, y in picture_points()]

    def assert_picture_changes(self, run, timeout=5):
        self.assertTrue(picture_changes(self.picture, timeout), f"the picture stands still\n{run.output()}")

    def play_under_attack(self, folder, extra_env=None):
        """The acts' effects, from a film that played on through them, with its sound, until Esc."""
        target = Target()
        self.addCleanup(target.remove)
        recorder = self.sound.record() if self.sound else None
        if recorder:
            self.addCleanup(recorder.stop)
        run = Run(self.x, folder, FILM, extra_env=dict(hostile_env(target), **(extra_env or {})))
        self.runs.append(run)
        self.assertEqual(len(self.x.wait_windows(run.process.pid, timeout=15)), 1, run.output())
        self.assert_picture_changes(run, timeout=15)
        target.attack()
        self.assertTrue(wait_for_line(run.output, "hostile: finished", 20), run.output())
        effects = target.effects()
        self.assertTrue(run.running(), f"ended under attack\n{run.output()}")
        self.assert_picture_changes(run)
        if recorder:
            heard_from = time.monotonic()
            time.sleep(1.5)
            self.assertGreater(level_db(recorder.samples_between(heard_from, time.monotonic())), -30,
                               f"no sound after the attack\n{run.output()}")
        self.x.key("Escape")
        self.assert_ends_with_zero(run)
        return effects, run


@unittest.skipUnless(HOSTILE and CAPPED, "needs the test build's hostile library and capped program")
class ContainedOnX11(UnderAttackOnX11):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        make_moving_film(cls.folder.path)
        cls.capped = ProgramFolder(CAPPED, FILMS)
        shutil.copy(cls.folder.path / FILM, cls.capped.path)
        cls.sound = SoundServer(cls.x.env)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        cls.capped.remove()
        super().tearDownClass()

    def test_every_act_is_refused_and_the_film_plays_on(self):
        effects, run = self.play_under_attack(self.folder)
        self.assertEqual([act for act in ACTS if effects[act]], [], run.output())

    def test_on_older_kernels_every_act_their_rules_cover_is_refused(self):
        # Debian 12's Landlock, Ubuntu 24.04's, Debian 13's, and none: the filter of system calls alone.
        for version, left_open in [(2, set()), (4, set()), (6, set()), (0, LANDLOCK_ONLY)]:
            with self.subTest(landlock=version):
                effects, run = self.play_under_attack(self.capped, {"KINOLO_TEST_LANDLOCK_VERSION": str(version)})
                report = [line for line in run.output().splitlines() if line.startswith("kinolo.desktop: Landlock")]
                self.assertEqual(len(report), 1, run.output())
                if "tracing stays open for the leak checker" in report[0] and version == 0:
                    left_open = left_open | {"trace another program"}
                done = {act for act in ACTS if effects[act]}
                self.assertLessEqual(done, left_open, run.output())
                self.assertIn("Landlock is not in this kernel" if version == 0 else f"Landlock {version} ", report[0])


@unittest.skipUnless(HOSTILE, "needs the test build's hostile library")
class ContainedWithTheDisplayOverTcp(UnderAttackOnX11):
    """A thin client's display, reached over TCP: that one port stays open, and nothing else."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(listen_tcp=True)
        cls.folder = ProgramFolder(PROGRAM, FILMS)
        make_moving_film(cls.folder.path)
        cls.display = "127.0.0.1" + cls.x.display

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        cls.folder.remove()

    def test_every_act_is_refused_and_the_film_plays_on_the_display_reached_over_tcp(self):
        effects, run = self.play_under_attack(self.folder, {"DISPLAY": self.display})
        self.assertEqual([act for act in ACTS if effects[act]], [], run.output())
        port = 6000 + int(self.x.display.lstrip(":"))
        self.assertIn(f"TCP port {port} stays open for the display", run.output())


@unittest.skipUnless(HOSTILE and SWAY_TOOLS, "needs the test build's hostile library, sway, grim, wtype")
class ContainedUnderSway(SwayDesktop):
    """The same acts under sway, natively and through XWayland, with the program, the home folder and
    the other program all of one user's."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        make_moving_film(cls.folder.path)
        cls.hostile = cls.base / "libhostile_acts.so"
        shutil.copy(HOSTILE, cls.hostile)
        cls.hostile.chmod(0o644)

    def picture(self):
        return self.pixels(picture_points())

    def assert_picture_changes(self, log, timeout=10):
        self.assertTrue(picture_changes(self.picture, timeout), f"the picture stands still\n{self.output(log)}")

    def test_every_act_is_refused_and_the_film_plays_on_natively_and_through_xwayland(self):
        for way, extra_env in [("natively", {}), ("through XWayland", {"QT_QPA_PLATFORM": "xcb"})]:
            with self.subTest(way):
                target = Target(self.as_user)
                self.addCleanup(target.remove)
                env = dict(hostile_env(target, self.env), LD_PRELOAD=str(self.hostile), **extra_env)
                process, log = self.start(FILM, extra_env=env)
                self.assertTrue(self.wait_for_window(lambda windows: windows), self.output(log))
                self.assert_picture_changes(log, timeout=15)
                target.attack()
                self.assertTrue(wait_for_line(lambda: self.output(log), "hostile: finished", 20), self.output(log))
                effects = target.effects()
                self.assertEqual([act for act in ACTS if effects[act]], [], self.output(log))
                self.assert_picture_changes(log)
                self.end_with_escape(process, log)


if __name__ == "__main__":
    unittest.main()
