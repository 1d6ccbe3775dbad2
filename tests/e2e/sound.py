"""A real sound server with a null sink, as a desktop session has one, and a recorder on its monitor."""
import array
import math
import os
import subprocess
import threading
import time

RATE = 44100


class SoundServer:
    """PulseAudio with one null sink, reached the way a session reaches it: through
    $XDG_RUNTIME_DIR/pulse/native."""

    def __init__(self, env):
        self.env = dict(env, HOME=env["XDG_RUNTIME_DIR"])
        self.process = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=speakers"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the sound server did not start")
            time.sleep(0.1)

    def record(self):
        return Recorder(self.env)

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


class PipeWireServer:
    """PipeWire with WirePlumber and its PulseAudio server, as Debian 13's and Ubuntu's desktops run
    them, on a session bus of their own, with one null sink made the default."""

    def __init__(self, env):
        self.env = dict(env, HOME=env["XDG_RUNTIME_DIR"])
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                    env=self.env, stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.processes = [subprocess.Popen([program], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                          for program in ["pipewire", "wireplumber", "pipewire-pulse"]]
        deadline = time.monotonic() + 15
        while "on PipeWire" not in subprocess.run(["pactl", "info"], env=self.env, capture_output=True,
                                                  text=True).stdout:
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("PipeWire did not start")
            time.sleep(0.1)
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=speakers"], env=self.env,
                       capture_output=True, check=True)
        subprocess.run(["pactl", "set-default-sink", "speakers"], env=self.env, check=True)

    def record(self):
        return Recorder(self.env)

    def stop(self):
        for process in [*reversed(self.processes), self.bus]:
            process.terminate()
            process.wait(5)
        self.bus.stdout.close()


class Recorder:
    """Records the sink's monitor, mono 16-bit, noting when each piece arrived."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["parec", "-d", "speakers.monitor", "--format=s16le", f"--rate={RATE}", "--channels=1", "--raw",
             "--latency-msec=10"], env=env, stdout=subprocess.PIPE)
        self.pieces = []  # (arrival time, samples)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while True:
            data = os.read(self.process.stdout.fileno(), 4096)
            if not data:
                return
            self.pieces.append((time.monotonic(), data))

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.thread.join(2)
        self.process.stdout.close()

    def samples_between(self, start, end):
        """The samples that arrived between two monotonic times."""
        data = b"".join(piece for arrived, piece in self.pieces if start <= arrived <= end)
        return array.array("h", data[: len(data) - len(data) % 2])

    def first_sound_after(self, start, threshold=1000):
        """When the first loud sample was played: its piece's arrival less the samples after it."""
        for arrived, piece in self.pieces:
            if arrived < start:
                continue
            samples = array.array("h", piece[: len(piece) - len(piece) % 2])
            for index, value in enumerate(samples):
                if abs(value) > threshold:
                    return arrived - (len(samples) - index) / RATE
        return None


def level_db(samples):
    """RMS level in dB below full scale; -inf for silence."""
    if not samples:
        return float("-inf")
    rms = math.sqrt(sum(v * v for v in samples) / len(samples))
    return 20 * math.log10(rms / 32768) if rms > 0 else float("-inf")


def dominant_frequency(samples):
    """The frequency of a tone: the median over 0.2 s pieces, so that a dropout in the recording
    spoils one piece, not the figure."""
    piece = RATE // 5
    estimates = sorted(piece_frequency(samples[i:i + piece]) for i in range(0, len(samples) - piece + 1, piece))
    return estimates[len(estimates) // 2] if estimates else piece_frequency(samples)


def piece_frequency(samples):
    """From rising crossings of a band around zero (so that coding noise near zero does not count)."""
    if not samples:
        return 0.0
    band = max(abs(v) for v in samples) // 4
    rising, below = 0, False
    for value in samples:
        if value < -band:
            below = True
        elif value > band and below:
            rising += 1
            below = False
    return rising / (len(samples) / RATE)
