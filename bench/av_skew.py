#!/usr/bin/env python3
"""Audio/video start skew: the time from a film's first frame on screen to its first sound at the
speakers, for Kinolo and for mpv on the same film, in one Xvfb with a PulseAudio null sink.

    python3 bench/av_skew.py [--runs N]

A positive skew means the sound starts after the picture. The sound's time is when its first
loud sample reached the sink's monitor; that includes the recorder's latency (about 10 ms), the
same for both players.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
os.environ.setdefault("XPROBE", str(ROOT / "build" / "tests" / "xprobe"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from sound import SoundServer  # noqa: E402
from xsession import XServer  # noqa: E402


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--runs", type=int, default=5)
    arguments.add_argument("--build", default=str(ROOT / "build"))
    options = arguments.parse_args()

    folder = Path(tempfile.mkdtemp(prefix="kinolo-skew-"))
    shutil.copy2(Path(options.build) / "kinolo", folder / "kinolo")
    film = folder / "tone.avi"
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=s=640x360:r=30:d=4,drawbox=x=0:y=0:w=iw/8:h=ih/8:color=red:t=fill,format=yuv420p",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v", "mpeg4", "-q:v", "3",
                    "-c:a", "libmp3lame", "-b:a", "128k", str(film)], check=True)
    players = {
        "kinolo": ([str(folder / "kinolo"), film.name], "Escape"),
        "mpv": (["mpv", "--no-config", "--really-quiet", "--fs", "--no-keepaspect", "--vo=x11", str(film)], "q"),
    }
    x = XServer()
    sound = SoundServer(x.env)
    skews = {name: [] for name in players}
    try:
        for _ in range(options.runs):
            for name, (command, quit_key) in players.items():
                recorder = sound.record()
                time.sleep(0.5)
                x.paint_root("#0000ff")
                started = time.monotonic()
                player = subprocess.Popen(command, env=sound.env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                shown = x.wait_pixel(40, 40, (255, 0, 0), tolerance=70, timeout_ms=10000)
                frame = started + shown / 1000 if shown is not None else None
                time.sleep(1.5)
                x.key(quit_key)
                player.wait(10)
                recorder.stop()
                heard = recorder.first_sound_after(started)
                if frame is not None and heard is not None:
                    skews[name].append((heard - frame) * 1000)
    finally:
        sound.stop()
        x.stop()
        shutil.rmtree(folder, ignore_errors=True)
    for name, values in skews.items():
        if values:
            print(f"{name}: first frame to first sound {statistics.median(values):+.0f} ms median "
                  f"({min(values):+.0f} to {max(values):+.0f}), {len(values)} runs")
        else:
            print(f"{name}: not measured")


if __name__ == "__main__":
    main()
