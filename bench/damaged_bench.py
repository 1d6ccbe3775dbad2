#!/usr/bin/env python3
"""Damaged films: the time from the start to Kinolo's box for each kind of film whose picture never
decodes, beside the time mpv takes to its own decision on the same file (its first sound or picture,
or its exit), in the same run and the same X server.

    python3 bench/damaged_bench.py [--runs N] [--also NAME=PROGRAM ...] [--output FILE]

The films are the end-to-end tests' own (tests/make-films.sh); --also measures another build of
Kinolo beside this one (the build before a change, say).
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
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
os.environ.setdefault("XPROBE", str(ROOT / "build" / "tests" / "xprobe"))

from xsession import HEIGHT, WIDTH, XServer  # noqa: E402

KINDS = {
    "H.264 MP4, parameter sets flipped": "sps-flipped.mp4",
    "H.264 MKV, parameter sets flipped": "sps-flipped.mkv",
    "H.264 MP4, avcC zeroed": "avcc-zeroed.mp4",
    "H.264 MKV, first 1,024 bytes": "head-only.mkv",
    "VP8 WebM, clusters zeroed": "clusters-zeroed.webm",
    "MP4 header, WMV body": "mp4-head-wmv-body.mp4",
}
GIVE_UP = 20.0


def kinolo_time_to_box(x, program, film):
    """Seconds from the start to a window of the program that is not full screen (the box)."""
    started = time.monotonic()
    process = subprocess.Popen([str(program), film], env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - started < GIVE_UP:
            lines = x.run(os.environ["XPROBE"], "windows", str(process.pid), check=False).stdout.split("\n")
            boxes = [line for line in lines if line and line.split()[1:3] != [str(WIDTH), str(HEIGHT)]]
            if boxes:
                return time.monotonic() - started
            time.sleep(0.01)
        return None
    finally:
        process.kill()
        process.wait()


def mpv_time_to_decision(x, folder, film):
    """Seconds from the start to mpv's first sound or picture output, or to its exit."""
    started = time.monotonic()
    process = subprocess.Popen(["mpv", "--no-config", "--vo=x11", "--ao=null", "--fs", "--msg-level=all=info",
                                str(folder / film)], env=x.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, text=True)
    try:
        for line in process.stdout:
            if line.startswith(("AO:", "VO:")) or "Exiting" in line:
                return time.monotonic() - started
        return time.monotonic() - started
    finally:
        process.kill()
        process.wait()


def cell(values):
    values = [v for v in values if v is not None]
    if not values:
        return f"> {GIVE_UP:.0f} s"
    return f"{statistics.median(values):.2f} s ({min(values):.2f}–{max(values):.2f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PROGRAM")
    parser.add_argument("--output")
    options = parser.parse_args()
    films = ROOT / "build" / "tests" / "films"
    programs = {"kinolo": ROOT / "build" / "kinolo"}
    programs.update(dict(pair.split("=", 1) for pair in options.also))
    folder = Path(tempfile.mkdtemp(prefix="kinolo-damaged-"))
    # Each program from a folder of its own, with the films beside it.
    for film in KINDS.values():
        shutil.copy(films / film, folder / film)
    copies = {}
    for name, program in programs.items():
        copies[name] = folder / f"{name}.bin"
        shutil.copy(program, copies[name])
    x = XServer()
    rows = []
    try:
        for label, film in KINDS.items():
            times = {name: [] for name in [*programs, "mpv"]}
            for _ in range(options.runs):
                for name, program in copies.items():
                    times[name].append(kinolo_time_to_box(x, program, film))
                times["mpv"].append(mpv_time_to_decision(x, folder, film))
            rows.append((label, times))
    finally:
        x.stop()
        shutil.rmtree(folder, ignore_errors=True)
    names = [*programs, "mpv"]
    lines = [f"Damaged films: seconds from the start to the decision, median (min–max) of {options.runs} runs, "
             f"{os.cpu_count()} cores, Xvfb {WIDTH}x{HEIGHT}. Kinolo: its box; mpv: its first sound or picture, "
             "or its exit.", "",
             "| film | " + " | ".join(names) + " | kinolo / mpv |", "|---|" + "---|" * (len(names) + 1)]
    for label, times in rows:
        ours = [v for v in times["kinolo"] if v is not None]
        theirs = [v for v in times["mpv"] if v is not None]
        ratio = f"{statistics.median(ours) / statistics.median(theirs):.1f}×" if ours and theirs else "—"
        lines.append(f"| {label} | " + " | ".join(cell(times[name]) for name in names) + f" | {ratio} |")
    report = "\n".join(lines) + "\n"
    print(report)
    if options.output:
        Path(options.output).write_text(report)


if __name__ == "__main__":
    main()
