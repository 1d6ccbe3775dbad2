"""Whatever a film or its name is like, the program plays it or shows its one warning, ends with
exit status 0 in good time, and never opens anything but the local file it was given."""
import os
import re
import shutil
import socket
import stat
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness import CLOSING, HEIGHT, WIDTH, EndToEnd

PLAYS, MISSING, CANNOT = "plays", "is niet gevonden", "kan niet worden geopend"
OPEN_BOUND = 15  # seconds the player waits for a film that never loads
# Seconds from the start to the box for a film whose picture never decodes: 3 on an idle machine,
# generous here for a loaded one (the benchmark reports the real figure).
DAMAGED_BOUND = 6


def declare_huge_pictures(film, headers):
    """An MPEG-2 film whose damage makes the sequence headers given declare 16383x8191 pictures (the
    size fields and their extension bits all set), as bit flips can."""
    data = bytearray(film)
    found = -1
    for number in range(max(headers) + 1):
        found = data.find(b"\x00\x00\x01\xb3", found + 1)
        if found < 0:
            raise ValueError(f"only {number} sequence headers")
        if number not in headers:
            continue
        data[found + 4:found + 7] = b"\xff\xff\xff"  # 4095x4095 in the header itself
        extension = data.find(b"\x00\x00\x01\xb5", found)
        assert data[extension + 4] >> 4 == 1, "no sequence extension after the header"
        # After the extension's id, profile and level, progressive flag and chroma format: two bits
        # of width, two of height.
        data[extension + 5] |= 0x01
        data[extension + 6] = (data[extension + 6] & 0x1F) | 0xA0
    return bytes(data)


class Spies:
    """A pipe and a local web server that a film's contents point at: if the player follows such a
    reference, the pipe gets a reader or the server a connection."""

    def __init__(self, folder):
        self.pipe = folder / "spy-pipe"
        os.mkfifo(self.pipe)
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.server.settimeout(0.02)
        self.url = f"http://127.0.0.1:{self.server.getsockname()[1]}/film.avi"
        self.followed = []
        self.watching = True
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while self.watching:
            try:
                os.close(os.open(self.pipe, os.O_WRONLY | os.O_NONBLOCK))
                self.followed.append("pipe")
            except OSError:
                pass
            try:
                self.server.accept()[0].close()
                self.followed.append("url")
            except OSError:
                pass

    def stop(self):
        self.watching = False
        self.thread.join(2)
        self.server.close()


class BadInput(EndToEnd):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = cls.folder.path
        cls.spies = Spies(folder)
        film = folder / "film.mp4"
        # Names that look like something other than a local file, each one a real film here.
        cls.look_alikes = ["mijn film.avi", "it's \"quoted\".avi", "$HOME.avi", "new\nline.avi",
                           "\u0133sbeer \u00fc \u6620\u753b.avi", "-dash.avi", "--help", "%41%20.avi", "file:film.avi",
                           "http:film.avi", "http://127.0.0.1/film.avi", "av://lavfi:testsrc", "lavfi:color", "memory:x"]
        for name in cls.look_alikes:
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(film, folder / name)
        os.mkfifo(folder / "pipe.avi")
        os.symlink(folder / "gone.avi", folder / "dangling.avi")
        os.symlink(folder / "loop.avi", folder / "loop.avi")
        unreadable = folder / "unreadable.avi"
        shutil.copy(film, unreadable)
        unreadable.chmod(0)
        (folder / "playlist.avi").write_text(f"#EXTM3U\n{cls.spies.pipe}\n{cls.spies.url}\n")
        (folder / "edl.avi").write_text(f"# mpv EDL v0\n{cls.spies.pipe},0,1\n")
        (folder / "concat.avi").write_text(f"ffconcat version 1.0\nfile '{cls.spies.pipe}'\n")
        (folder / "stream.avi").write_text(f"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n{cls.spies.url}\n#EXT-X-ENDLIST\n")
        dvd = (folder / "dvd.mpg").read_bytes()
        (folder / "dvd-huge-pictures.mpg").write_bytes(declare_huge_pictures(dvd, {2, 4, 6, 8}))
        # The unprivileged run needs to reach the program folder.
        folder.chmod(0o755)

    @classmethod
    def tearDownClass(cls):
        cls.spies.stop()
        super().tearDownClass()

    def expect(self, arguments, outcome, user=None, bound=5, dialog_name=None, extra_env=None, reason=".+",
               quoted=None):
        """Starts the program and checks the outcome: the film plays (until Esc), or the one box of
        that kind quoting the path (by default the name in the program's folder), then exit status
        0 within the bound."""
        started = time.monotonic()
        if dialog_name is None:
            run = self.start(*arguments, user=user, extra_env=extra_env)
            quoted = quoted or str(self.folder.path) + "/" + (arguments[0] if arguments else "")
        else:
            run = self.start_typing_in_the_dialog(dialog_name)
            quoted = str(self.folder.path) + "/" + dialog_name
        if outcome == PLAYS:
            # Time to the picture is not what is tested here (and sanitizer builds start slowly).
            windows = self.x.wait_windows(run.process.pid, timeout=max(bound, 15), closed=run.closed_windows)
            self.assertEqual(len(windows), 1, run.output())
            time.sleep(1.0)
            self.assertTrue(run.running(), f"ended while playing\n{run.output()}")
            sizes = self.x.run(os.environ.get("XPROBE", "xprobe"), "windows", str(run.process.pid)).stdout.split()
            self.assertIn(sizes[1:3], [[str(WIDTH), str(HEIGHT)], ["472", "311"]], "a box instead of the film")
            self.x.key("Escape")
        else:
            text = self.read_box(run, timeout=bound)
            self.assertEqual(text, f"'{quoted}' {outcome}{CLOSING}")
        self.assert_ends_with_zero(run)
        self.assertLess(time.monotonic() - started, bound + (20 if outcome == PLAYS else 5))
        # What the box leaves out, the film and the reason, is on standard error, once.
        reasons = [line for line in run.output().splitlines() if line.startswith("kinolo.media: ")]
        if (extra_env or {}).get("KINOLO_DETAILS") == "1":
            reasons = [line for line in reasons if " could not be opened: " in line]
        if outcome == CANNOT:
            self.assertEqual(len(reasons), 1, run.output())
            self.assertRegex(reasons[0], "^kinolo.media: " + re.escape(f"'{quoted}' could not be opened: ") + reason)
        else:
            self.assertEqual(reasons, [])
        return run

    def test_films_damaged_odd_or_in_name_only(self):
        cases = [
            ("garbage.avi", CANNOT), ("empty.avi", CANNOT), ("text.wmv", CANNOT), ("picture.wmv", CANNOT),
            ("truncated.mp4", CANNOT), ("truncated.avi", PLAYS), ("broken-middle.avi", PLAYS),
            ("mp4-named.avi", PLAYS), ("sound-only.mp3", PLAYS), ("video-only.avi", PLAYS),
            ("one-frame.avi", PLAYS), ("folder.avi", MISSING), ("dangling.avi", MISSING), ("loop.avi", MISSING),
        ]
        for name, outcome in cases:
            with self.subTest(name=name):
                self.expect([name], outcome)

    def test_a_film_whose_picture_never_decodes_is_decided_in_seconds(self):
        # The container opens, the decoder is given the film and makes no picture of it.
        for name in ["sps-flipped.mp4", "sps-flipped.mkv", "avcc-zeroed.mp4", "head-only.mkv", "clusters-zeroed.webm",
                     "mp4-head-wmv-body.mp4"]:
            with self.subTest(name=name):
                self.expect([name], CANNOT, bound=DAMAGED_BOUND, reason="the picture could not be decoded")

    def test_the_details_come_with_one_variable_and_the_reason_alone_without_it(self):
        # What a school's IT sends along when a film does not play on one PC: without the variable
        # the one reason line, with it also the decoder's own words and, for a film that plays,
        # what played it.
        decoder_error = "kinolo.media: the media core said (error, ffmpeg/video): h264: sps_id 0 out of range"
        for asked in [False, True]:
            with self.subTest(asked=asked):
                extra_env = {"KINOLO_DETAILS": "1"} if asked else {}
                run = self.expect(["sps-flipped.mp4"], CANNOT, bound=DAMAGED_BOUND, extra_env=extra_env)
                ours = [line for line in run.output().splitlines() if line.startswith("kinolo.")]
                if asked:
                    self.assertIn(decoder_error, ours)
                else:
                    self.assertEqual(len(ours), 1, run.output())
                run = self.expect(["film.mp4"], PLAYS, extra_env=extra_env)
                opened = [line for line in run.output().splitlines() if "' opened with the media core in " in line]
                self.assertEqual(len(opened), 1 if asked else 0, run.output())

    def test_a_film_whose_first_second_is_lost_plays_from_its_first_good_picture(self):
        run = self.start("first-second-lost.mp4")
        self.assert_film_fills_screen()
        self.x.key("Escape")
        self.assert_ends_with_zero(run)
        self.assertNotIn("kinolo.media", run.output())

    def peak_memory_while_playing(self, name, seconds=4):
        run = self.start(name)
        windows = self.x.wait_windows(run.process.pid, timeout=15)
        self.assertEqual(len(windows), 1, run.output())
        time.sleep(seconds)
        self.assertTrue(run.running(), run.output())
        status = Path(f"/proc/{run.process.pid}/status").read_text()
        peak = int(re.search(r"^VmHWM:\s+(\d+) kB", status, re.M).group(1))
        self.x.key("Escape")
        self.assert_ends_with_zero(run)
        return peak

    def test_a_film_whose_damage_declares_huge_pictures_plays_in_the_memory_of_the_intact_one(self):
        # Unbounded, the decoder kept frames of the declared size: 650 MB against the intact 113 MB.
        intact = self.peak_memory_while_playing("dvd.mpg")
        damaged = self.peak_memory_while_playing("dvd-huge-pictures.mpg")
        self.assertLess(damaged, 2 * intact, f"peak {damaged} kB against the intact film's {intact} kB")

    def test_lists_of_other_files_are_not_films_and_are_not_followed(self):
        for name in ["playlist.avi", "edl.avi", "concat.avi", "stream.avi"]:
            with self.subTest(name=name):
                self.expect([name], CANNOT)
        self.assertEqual(self.spies.followed, [])

    def test_every_name_is_a_local_file_name(self):
        for name in self.look_alikes:
            with self.subTest(name=name):
                self.expect([name], PLAYS)
        missing = ["nope " + name for name in self.look_alikes] + ["lavfi://testsrc", "memory://x", "-", "x" * 4000]
        for name in missing:
            with self.subTest(name=name[:40]):
                self.expect([name], MISSING)

    def test_a_full_path_plays_from_anywhere_and_one_to_nothing_is_named_as_given(self):
        elsewhere = Path(tempfile.mkdtemp(prefix="kinolo-elders-")) / "les 3 \u0133sbeer"
        elsewhere.mkdir()
        self.addCleanup(shutil.rmtree, elsewhere.parent)
        shutil.copy(self.folder.path / "quadrants.avi", elsewhere / "mijn film.avi")
        film, nothing = str(elsewhere / "mijn film.avi"), str(elsewhere / "weg.avi")
        self.expect([film], PLAYS)
        self.expect([nothing], MISSING, quoted=nothing)
        # A leading separator still names a film in the program's folder.
        self.expect(["/quadrants.avi"], PLAYS)
        for url in ["file://" + film, "file://" + film.replace(" ", "%20")]:
            with self.subTest(url=url):
                self.expect([url], MISSING)

    def test_an_empty_first_argument_names_the_program_folder(self):
        self.expect([""], MISSING)

    def test_a_pipe_named_like_a_film_gives_up_within_the_bound(self):
        self.expect(["pipe.avi"], CANNOT, bound=OPEN_BOUND + 3)
        self.expect([], CANNOT, bound=OPEN_BOUND + 3, dialog_name="pipe.avi")

    def test_names_typed_in_the_dialog(self):
        self.expect([], PLAYS, dialog_name="mijn film.avi")
        self.expect([], CANNOT, dialog_name="garbage.avi")

    @unittest.skipUnless(hasattr(os, "getuid"), "needs POSIX users")
    def test_a_film_that_cannot_be_read(self):
        user = "nobody" if os.getuid() == 0 else None
        extra_env = {}
        if user and "suppressions=" in os.environ.get("LSAN_OPTIONS", ""):
            # The sanitizer's suppressions must be readable by that user too.
            readable = self.folder.path / "lsan.supp"
            shutil.copy(os.environ["LSAN_OPTIONS"].split("suppressions=")[1].split(":")[0], readable)
            readable.chmod(0o644)
            extra_env["LSAN_OPTIONS"] = f"suppressions={readable}"
        self.expect(["unreadable.avi"], CANNOT, user=user, extra_env=extra_env)


if __name__ == "__main__":
    unittest.main()


class Faults(unittest.TestCase):
    def test_the_x_server_going_away_mid_film_ends_the_program(self):
        from harness import FILMS, PROGRAM, CORNERS, Run
        from xsession import ProgramFolder, XServer
        x = XServer()
        folder = ProgramFolder(PROGRAM, FILMS)
        try:
            run = Run(x, folder, "quadrants.avi")
            (cx, cy), colour = CORNERS[0]
            self.assertIsNotNone(x.wait_pixel(cx, cy, colour))
            x.stop()
            self.assertIsNotNone(run.wait_exit(5), "still running after the X server went away")
        finally:
            run.kill()
            folder.remove()
