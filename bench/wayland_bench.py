#!/usr/bin/env python3
"""Kinolo on a Wayland desktop against mpv's Wayland outputs, side by side in one headless sway.

For each player and film: time from process start to the film's red mark on the output (polled
with grim, so at grim's pace of a few tens of milliseconds), frames that never reached the output,
CPU seconds of the player and of the compositor over the whole film, and the player's peak RSS.
Frames are counted from a recording of the output's bottom strip, where every benchmark film
carries its frame number (wf-recorder, which takes a copy each time the compositor shows a
change). Kinolo runs natively (Qt's Wayland platform, the core's software renderer); mpv with its
shared-memory output (wlshm) and with its GPU output on Wayland (software OpenGL without a GPU).

    python3 bench/wayland_bench.py [--runs N] [--build build] [--also LABEL=BUILD ...]
                                   [--output docs/benchmarks-wayland.md]
"""
import argparse
import datetime
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))
os.environ.setdefault("KINOLO", str(ROOT / "build" / "kinolo"))
os.environ.setdefault("KINOLO_TEST_FILMS", str(ROOT / "build" / "tests" / "films"))
from benchmark import CELLS, DURATION, FILMS as ALL_FILMS, FRAMES, QUICK_FILMS, cpu_seconds, make_films  # noqa: E402
from harness import near  # noqa: E402
from wayland_test import UnderSway  # noqa: E402

FILMS = {label: ALL_FILMS[label] for label in QUICK_FILMS}
MPV = ["mpv", "--no-config", "--really-quiet", "--keep-open=yes", "--fs", "--no-keepaspect", "--no-osc", "--cursor-autohide=always"]


WIDTH, HEIGHT = 1920, 1080
# The strip along the bottom eighth that holds each frame's number.
STRIP = HEIGHT // 8


def players(folder, kinolos):
    ours = {name: (lambda film, program=program: [str(folder / program), film], "Escape")
            for name, program in kinolos.items()}
    return {
        **ours,
        "mpv --vo=wlshm": (lambda film: [*MPV, "--vo=wlshm", str(folder / film)], "q"),
        "mpv --vo=gpu (wayland)": (lambda film: [*MPV, "--vo=gpu", "--gpu-context=wayland", str(folder / film)], "q"),
    }


def start_recording(session, folder):
    """Records the output's number strip losslessly, a frame for every change the compositor shows."""
    recording = folder / "recordings" / f"{time.monotonic_ns()}.mkv"
    recorder = subprocess.Popen(["wf-recorder", "-g", f"0,{HEIGHT - STRIP} {WIDTH}x{STRIP}", "-c", "libx264",
                                 "-p", "preset=ultrafast", "-p", "qp=0", "-x", "yuv420p", "-f", str(recording)],
                                env=session.env, **session.as_user, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return recorder, recording


def frames_seen(recorder, recording):
    """Stops the recorder: the film's frame numbers that reached the output."""
    recorder.send_signal(signal.SIGINT)
    try:
        recorder.wait(20)
    except subprocess.TimeoutExpired:
        recorder.kill()
        recorder.wait()
    # Each recorded frame once (not repeated to a constant rate), and of it only the strip's middle row.
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(recording), "-fps_mode", "passthrough",
                          "-vf", f"crop={WIDTH}:1:0:{STRIP // 2}", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         capture_output=True).stdout
    recording.unlink(missing_ok=True)
    seen = set()
    for start in range(0, len(raw) - WIDTH + 1, WIDTH):
        code = sum(1 << k for k in range(CELLS) if raw[start + int((k + 0.5) * WIDTH / CELLS)] > 128)
        # Without the always-light first cell the strip holds no number (a black or blank screen).
        if code & 1 and code >> 1 < FRAMES:
            seen.add(code >> 1)
    return seen


def peak_rss_mb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return None


def play_once(session, folder, command, quit_key):
    recorder, recording = start_recording(session, folder)
    time.sleep(1)
    compositor_before = cpu_seconds(session.sway.pid)
    started = time.monotonic()
    process = subprocess.Popen(command, env=session.env, **session.as_user, cwd=str(folder),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = None
    deadline = started + 15
    while first is None and time.monotonic() < deadline and process.poll() is None:
        if near(session.pixel(20, 20) or (0, 0, 0), (255, 0, 0), 60):
            first = time.monotonic() - started
    time.sleep(max(0.0, started + DURATION + 1.0 - time.monotonic()))
    result = {"first": first, "cpu": None, "rss": None, "compositor": None}
    if process.poll() is None:
        result.update(cpu=cpu_seconds(process.pid), rss=peak_rss_mb(process.pid),
                      compositor=cpu_seconds(session.sway.pid) - compositor_before)
        session.run_as_user("wtype", "-s", "600", "-k", quit_key)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    result["missing"] = sorted(set(range(FRAMES)) - frames_seen(recorder, recording))
    result["missed"] = len(result["missing"])
    return result


def summary(values, unit, digits=2):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f}) {unit}"


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--runs", type=int, default=3)
    arguments.add_argument("--build", default=str(ROOT / "build"))
    arguments.add_argument("--output", default=str(ROOT / "docs" / "benchmarks-wayland.md"))
    arguments.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD",
                           help="another build of Kinolo to run as one more player")
    options = arguments.parse_args()

    folder = Path(tempfile.mkdtemp(prefix="kinolo-wlbench-"))
    kinolos = {"kinolo (native)": "kinolo"}
    shutil.copy2(Path(options.build) / "kinolo", folder / "kinolo")
    for also in options.also:
        label, _, build = also.partition("=")
        program = "kinolo-" + "".join(c if c.isalnum() else "-" for c in label)
        shutil.copy2(Path(build) / "kinolo", folder / program)
        kinolos[f"kinolo ({label})"] = program
    make_films(folder, QUICK_FILMS)
    for path in [folder, *folder.iterdir()]:
        path.chmod(0o755)
    # The recorder runs as the session's user.
    (folder / "recordings").mkdir(mode=0o777)
    (folder / "recordings").chmod(0o777)
    UnderSway.setUpClass()
    session = UnderSway("test_a_film_with_only_sound_keeps_the_whole_output_black")
    try:
        setups = players(folder, kinolos)
        results = {(p, f): [] for p in setups for f in FILMS}
        for run in range(options.runs):
            for film_label, (film, _, _) in FILMS.items():
                for name, (command, quit_key) in setups.items():
                    results[(name, film_label)].append(play_once(session, folder, command(film), quit_key))
            print(f"run {run + 1}/{options.runs} done", file=sys.stderr)
    finally:
        UnderSway.tearDownClass()
        shutil.rmtree(folder, ignore_errors=True)

    lines = ["# Benchmarks on Wayland", "",
             f"Made by `python3 bench/wayland_bench.py --runs {options.runs}` on {datetime.date.today()}, "
             f"{platform.machine()}, {os.cpu_count()} cores, headless sway (pixman renderer, no GPU), output 1920x1080; "
             f"{DURATION} s films of {FRAMES} frames with sound; runs interleaved player by player."
             + "".join(f" `{name}` is the build given as `--also '{name[8:-1]}=BUILD'`." for name in kinolos
                       if name != "kinolo (native)"), "",
             "Median (min–max). First frame is read with grim (a few tens of ms per reading); CPU is user+system "
             "seconds over the whole film; the compositor's CPU over the same time; RSS is the player's peak. "
             "Not shown: frames of the film whose number never reached the output (the recorder itself misses "
             "about one at the start, whoever plays).", "",
             "| film | player | first frame | not shown | player CPU | compositor CPU | player+compositor CPU | peak RSS |",
             "|---|---|---|---|---|---|---|---|"]
    for film_label in FILMS:
        for name in setups:
            rows = results[(name, film_label)]
            total = [r["cpu"] + r["compositor"] for r in rows if r["cpu"] is not None]
            lines.append(f"| {film_label} | {name} | {summary([r['first'] for r in rows], 's')} | "
                         f"{summary([r['missed'] for r in rows], '', 0)} | "
                         f"{summary([r['cpu'] for r in rows], 's')} | {summary([r['compositor'] for r in rows], 's')} | "
                         f"{summary(total, 's')} | {summary([r['rss'] for r in rows], 'MB', 0)} |")
    lines += ["", "Ratios, Kinolo / best peer (medians):", ""]
    for film_label in FILMS:
        def median(name, key):
            values = [key(r) for r in results[(name, film_label)] if key(r) is not None]
            return statistics.median(values) if values else None
        for label, key in [("first frame", lambda r: r["first"]), ("not shown", lambda r: r["missed"]),
                           ("player+compositor CPU", lambda r: r["cpu"] + r["compositor"] if r["cpu"] is not None else None),
                           ("peak RSS", lambda r: r["rss"])]:
            ours = median("kinolo (native)", key)
            theirs = [(median(p, key), p) for p in setups if p not in kinolos and median(p, key) is not None]
            if ours is None or not theirs:
                continue
            best, who = min(theirs)
            if label == "not shown":
                lines.append(f"- {film_label}, {label}: {ours:.0f} against {best:.0f} ({who})")
            else:
                lines.append(f"- {film_label}, {label}: {ours / best:.2f}x ({who})")
    # Where in the film the pictures went missing: at the start (after the recorder's own first
    # one) or spread over the film are different faults.
    lines += ["", "Which frames were not shown, run by run:", "",
              "| film | player | " + " | ".join(f"run {n + 1}" for n in range(options.runs)) + " |",
              "|---|---|" + "---|" * options.runs]
    for film_label in FILMS:
        for name in setups:
            runs = [", ".join(map(str, r["missing"])) or "none" for r in results[(name, film_label)]]
            lines.append(f"| {film_label} | {name} | " + " | ".join(runs) + " |")
    Path(options.output).write_text("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
