#!/usr/bin/env python3
"""The Windows program under Wine in Xvfb: time from the start to the first picture on the screen,
CPU for a whole 10 s film (the program's process, Wine's server and the X server) and peak memory,
for MPG, WMV, MP4 and AVI; and the program file's size.

    python3 bench/windows_bench.py [--runs N]   (after scripts/test.sh, which builds both sides)

Wine is not Windows: these figures tell how the Windows side behaves under Wine on this machine,
and show a change on its playback path, not what a school PC will measure.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
os.environ.setdefault("XPROBE", str(ROOT / "build" / "tests" / "xprobe"))
os.environ.setdefault("WINEPROBE", str(ROOT / "build-windows" / "tests" / "win32" / "wineprobe.exe"))

from harness import Run  # noqa: E402
from winesession import WinePrefix  # noqa: E402
from xsession import HEIGHT, WIDTH, ProgramFolder, XServer  # noqa: E402

PROGRAM = ROOT / "build-windows" / "kinolo.exe"
QUADRANTS = ("color=c=red:s=320x240:r=25[a];color=c=0x00ff00:s=320x240:r=25[b];color=c=blue:s=320x240:r=25[c];"
             "color=c=yellow:s=320x240:r=25[d];[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,"
             "format=yuv420p")
KINDS = {
    "MPG (MPEG-2, MP2)": ("film.mpg", ["-c:v", "mpeg2video", "-q:v", "3", "-c:a", "mp2", "-b:a", "128k"]),
    "WMV (WMV2, WMA2)": ("film.wmv", ["-c:v", "wmv2", "-q:v", "3", "-c:a", "wmav2", "-b:a", "64k"]),
    "MP4 (H.264, AAC)": ("film.mp4", ["-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-b:a", "96k"]),
    "AVI (MPEG-4, MP3)": ("film.avi", ["-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame", "-b:a", "96k"]),
}
SECONDS = 10


def make_films(folder):
    for name, codec in KINDS.values():
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex", QUADRANTS, "-f", "lavfi",
                        "-i", "sine=frequency=440:sample_rate=44100", "-t", str(SECONDS), *codec,
                        str(Path(folder) / name)], check=True)


def cpu_seconds(pids):
    total = 0.0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (FileNotFoundError, IndexError):
            pass
    return total


def wineservers():
    found = []
    for process in Path("/proc").iterdir():
        try:
            if process.name.isdigit() and b"wineserver" in (process / "cmdline").read_bytes():
                found.append(process.name)
        except OSError:  # gone while looking
            pass
    return found


def one_run(x, prefix, folder, film):
    servers = wineservers()
    before = cpu_seconds(servers + [str(x.process.pid)])
    x.paint_root()
    run = Run(x, folder, film, launcher=prefix.launcher)
    started = time.monotonic()
    first = x.wait_pixel(8, 8, (255, 0, 0), timeout_ms=20000)
    first_picture = time.monotonic() - started if first is not None else None
    time.sleep(max(0.0, SECONDS + 1.0 - (time.monotonic() - started)))
    x.key("Escape")
    _, status, usage = os.wait4(run.process.pid, 0)
    after = cpu_seconds(servers + [str(x.process.pid)])
    run.log.close()
    return {"first": first_picture, "cpu": usage.ru_utime + usage.ru_stime, "others": after - before,
            "rss": usage.ru_maxrss / 1024, "status": os.waitstatus_to_exitcode(status)}


def median_range(values, unit, digits=2):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f}) {unit}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--report", default=str(ROOT / "docs" / "benchmarks-windows.md"))
    arguments = parser.parse_args()
    films = tempfile.mkdtemp(prefix="kinolo-bench-films-")
    make_films(films)
    x = XServer()
    prefix = WinePrefix(x)
    folder = ProgramFolder(PROGRAM, films, name="kinolo.exe")
    results = {kind: [] for kind in KINDS}
    try:
        for _ in range(arguments.runs):
            for kind, (name, _) in KINDS.items():
                results[kind].append(one_run(x, prefix, folder, name))
    finally:
        prefix.remove()
        x.stop()
        folder.remove()
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    lines = [
        "# The Windows program under Wine",
        "",
        f"{time.strftime('%Y-%m-%d')}, {wine}, Xvfb {WIDTH}x{HEIGHT}, {os.cpu_count()} cores, no GPU, no sound device;",
        f"`python3 bench/windows_bench.py --runs {arguments.runs}`. A 4:3 film of {SECONDS} s, 640x480 at 25 fps",
        "with a 440 Hz tone, stretched over the screen; first picture = start to the film's red corner on the",
        "screen; CPU = the program's process for the whole film (decoding runs inside it, through Wine's",
        "GStreamer); Wine's server and the X server are given apart. Medians (min–max).",
        "",
        f"Program file: `kinolo.exe`, {PROGRAM.stat().st_size / 1024:.0f} KiB, statically linked (system DLLs only).",
        "",
        "| film | first picture | program CPU | wineserver + X CPU | peak RSS | exit |",
        "|---|---|---|---|---|---|",
    ]
    for kind, runs in results.items():
        lines.append(f"| {kind} | {median_range([r['first'] for r in runs], 's')} | "
                     f"{median_range([r['cpu'] for r in runs], 's')} | {median_range([r['others'] for r in runs], 's')} | "
                     f"{median_range([r['rss'] for r in runs], 'MB', 0)} | {sorted({r['status'] for r in runs})} |")
    report = "\n".join(lines) + "\n"
    Path(arguments.report).write_text(report)
    print(report)


if __name__ == "__main__":
    main()
