"""The film's sound reaches the speakers while it plays, and stops with Esc."""
import time
import unittest

from harness import BLACK, EndToEnd
from sound import PipeWireServer, SoundServer, dominant_frequency, level_db


class WithASoundServer(EndToEnd):
    film = "quadrants.avi"
    sound_only_film = "sound-only.mp3"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sound = SoundServer(cls.x.env)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        super().tearDownClass()

    def assert_tone(self, samples, frequency, what):
        self.assertGreater(level_db(samples), -30, f"{what}: no sound")
        self.assertAlmostEqual(dominant_frequency(samples), frequency, delta=frequency * 0.03, msg=what)

    def test_the_films_tone_plays_with_the_picture_and_stops_with_esc(self):
        recorder = self.sound.record()
        try:
            run = self.start_playing(self.film)
            # The sound starts with the picture; what the sink's monitor hands over can lag it by
            # more than a second here, so the window opens well after the start.
            time.sleep(2.0)
            playing_from = time.monotonic()
            time.sleep(1.5)
            self.assert_tone(recorder.samples_between(playing_from, time.monotonic()), 440, "while the film plays")

            self.x.key("Escape")
            self.assert_ends_with_zero(run)
            time.sleep(0.3)
            stopped_from = time.monotonic()
            time.sleep(0.7)
            after = recorder.samples_between(stopped_from, time.monotonic())
        finally:
            recorder.stop()
        self.assertLess(level_db(after), -60, "sound goes on after Esc")

    def test_a_film_with_only_sound_is_heard_while_the_window_stays_black(self):
        recorder = self.sound.record()
        try:
            run = self.start(self.sound_only_film)
            self.assertIsNotNone(self.x.wait_pixel(100, 100, BLACK, tolerance=0))
            time.sleep(2.0)
            playing_from = time.monotonic()
            time.sleep(1.5)
            self.assert_tone(recorder.samples_between(playing_from, time.monotonic()), 330, "sound-only film")
            self.assertEqual(self.x.pixel(100, 100), BLACK)
            self.x.key("Escape")
            self.assert_ends_with_zero(run)
        finally:
            recorder.stop()

    def test_the_picture_plays_on_when_the_sound_server_goes_away(self):
        run = self.start_playing(self.film)
        self.sound.stop()
        try:
            time.sleep(1.0)
            self.assertTrue(run.running(), run.output())
            self.assert_film_fills_screen(timeout_ms=1000)
            self.x.key("Escape")
            self.assert_ends_with_zero(run)
        finally:
            self.__class__.sound = SoundServer(self.x.env)


class ThroughPipeWire(EndToEnd):
    """PipeWire with WirePlumber: the media core's own PipeWire output, which it tries first."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sound = PipeWireServer(cls.x.env)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        super().tearDownClass()

    def test_the_films_tone_is_heard_through_pipewire(self):
        recorder = self.sound.record()
        try:
            run = self.start("quadrants.avi", extra_env={"DBUS_SESSION_BUS_ADDRESS": self.sound.env["DBUS_SESSION_BUS_ADDRESS"],
                                                         "KINOLO_DETAILS": "1"})
            self.assert_film_fills_screen()
            time.sleep(2.0)
            playing_from = time.monotonic()
            time.sleep(1.5)
            samples = recorder.samples_between(playing_from, time.monotonic())
            self.x.key("Escape")
            self.assert_ends_with_zero(run)
        finally:
            recorder.stop()
        self.assertIn(" to pipewire", run.output())
        self.assertGreater(level_db(samples), -30, f"no sound\n{run.output()}")
        self.assertAlmostEqual(dominant_frequency(samples), 440, delta=440 * 0.03)


if __name__ == "__main__":
    unittest.main()
