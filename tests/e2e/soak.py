#!/usr/bin/env python3
"""Soak: many runs in a row (start, first frame, Esc), then one long film played for minutes with
its memory sampled. Exits non-zero on the first failure or on memory growth over 5 %.

    python3 tests/e2e/soak.py [--runs 100] [--minutes 2]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
os.environ.setdefault("KINOLO", str(ROOT / "build" / "kinolo"))
os.environ.setdefault("XPROBE", str(ROOT / "build" / "tests" / "xprobe"))
os.environ.setdefault("KINOLO_TEST_FILMS", str(ROOT / "build" / "tests" / "films"))

from harness import CORNERS, FILMS, PROGRAM, Run  # noqa: E402
from xsession import ProgramFolder, XServer  # noqa: E402


def rss_kb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--runs", type=int, default=100)
    arguments.add_argument("--minutes", type=float, default=2.0)
    options = arguments.parse_args()

    x = XServer()
    folder = ProgramFolder(PROGRAM, FILMS)
    (cx, cy), colour = CORNERS[0]
    try:
        for number in range(1, options.runs + 1):
            x.paint_root()
            run = Run(x, folder, "quadrants.avi")
            shown = x.wait_pixel(cx, cy, colour, timeout_ms=10000)
            x.key("Escape")
            status = run.wait_exit(5)
            if shown is None or status != 0:
                print(f"run {number}: first frame {shown}, exit {status}\n{run.output()}")
                run.kill()
                return 1
            run.kill()
            print(f"run {number}: first frame after {shown} ms of polling, exit 0", flush=True)

        long_film = folder.path / "long.avi"
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=320x240:r=25:d=600,drawbox=x=0:y=0:w=iw/8:h=ih/8:color=red:t=fill",
                        "-f", "lavfi", "-i", "sine=frequency=440:duration=600", "-c:v", "mpeg4", "-q:v", "6",
                        "-c:a", "libmp3lame", "-b:a", "64k", str(long_film)], check=True)
        run = Run(x, folder, "long.avi")
        if x.wait_pixel(40, 40, (255, 0, 0), timeout_ms=10000) is None:
            print("the long film did not show")
            return 1
        time.sleep(20)  # past start-up and the first buffers
        baseline = rss_kb(run.process.pid)
        samples = [baseline]
        end = time.monotonic() + options.minutes * 60
        while time.monotonic() < end:
            time.sleep(5)
            if not run.running():
                print(f"the program ended during the long film\n{run.output()}")
                return 1
            samples.append(rss_kb(run.process.pid))
        x.key("Escape")
        status = run.wait_exit(5)
        growth = (samples[-1] - baseline) / baseline * 100
        print(f"long film: RSS {baseline} kB after 20 s, {samples[-1]} kB after {options.minutes} more minutes "
              f"({growth:+.1f} %), peak {max(samples)} kB, exit {status}")
        run.kill()
        return 0 if status == 0 and growth < 5 else 1
    finally:
        x.stop()
        folder.remove()


if __name__ == "__main__":
    sys.exit(main())
