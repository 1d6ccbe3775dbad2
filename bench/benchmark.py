#!/usr/bin/env python3
"""Kinolo against general players on this machine, side by side in one run of one X server.

For each player and film: time from process start to the first frame on screen (read from
outside, by polling a screen pixel), the frames that never reached the screen (every frame shows
its number as a row of light and dark cells, read from outside as well), CPU seconds of the player
and of the X server during the film, peak RSS, and the time from the quit key to the process's
exit. Also the floor: ffmpeg
decoding and scaling the same film to 1920x1080 into the null muxer. Writes docs/benchmarks.md.

    python3 bench/benchmark.py [--runs N] [--build build] [--also LABEL=BUILD ...]

--also adds another build of Kinolo as one more player (for a change measured against the
code before it, or a build option such as KINOLO_RENDER_API_ON_X11 against the default).
"""
import argparse
import datetime
import os
import platform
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
from xsession import HEIGHT, WIDTH, XServer  # noqa: E402

DURATION = 10
RATE = 30
FRAMES = DURATION * RATE
# Every frame of a benchmark film has a red block in its top-left corner and its number in binary
# along the bottom eighth: after an always-light first cell (so that a black or blank screen reads
# as no number at all), cell k+1 is light when bit k is set. The X session's frame watcher reads both.
CELLS = 11
# playbin's own converters would keep the film's proportions (borders); without them
# (native-video, and no subtitle, deinterlace or colour-balance stages) the sink stretches.
GST_FLAGS = "0x53"
SINK = f"videoconvertscale add-borders=false ! video/x-raw,width={WIDTH},height={HEIGHT},pixel-aspect-ratio=1/1 ! ximagesink"

FILMS = {
    "640x360 MPEG-4 AVI": ("small.avi", "640x360", ["-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame", "-b:a", "128k"]),
    "1920x1080 H.264 MP4": ("full.mp4", "1920x1080", ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                                        "-c:a", "aac", "-b:a", "128k"]),
}


def make_films(folder):
    for name, size, codec in FILMS.values():
        number = "".join(f",drawbox=x=iw*{k + 1}/{CELLS}:y=ih*7/8:w=iw/{CELLS}:h=ih/8:color=white:t=fill"
                         f":enable='eq(mod(floor(n/pow(2\\,{k}))\\,2)\\,1)'" for k in range(CELLS - 1))
        picture = (f"testsrc2=s={size}:r={RATE}:d={DURATION},drawbox=x=0:y=0:w=iw/8:h=ih/8:color=red:t=fill,"
                   f"drawbox=x=0:y=ih*7/8:w=iw:h=ih/8:color=black:t=fill,"
                   f"drawbox=x=0:y=ih*7/8:w=iw/{CELLS}:h=ih/8:color=white:t=fill{number},format=yuv420p")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture,
                        "-f", "lavfi", "-i", f"sine=frequency=440:duration={DURATION}", *codec, "-shortest",
                        str(folder / name)], check=True)
    quadrants = ("color=c=red:s=320x240:r=30:d=3[a];color=c=0x00ff00:s=320x240:r=30:d=3[b];"
                 "color=c=blue:s=320x240:r=30:d=3[c];color=c=yellow:s=320x240:r=30:d=3[d];"
                 "[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack,format=yuv420p")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex", quadrants,
                    "-c:v", "mpeg4", "-q:v", "2", str(folder / "quadrants.avi")], check=True)


def is_kinolo(name):
    return name.startswith("kinolo")


def players(folder, kinolos):
    """Each player set up to fill the screen stretched and to end at the end of the film: the
    command for a film, the key that quits it, and whether it ends by itself."""
    ours = {name: (lambda film, program=program: [str(folder / program), film], "Escape", False)
            for name, program in kinolos.items()}
    return {
        **ours,
        "mpv": (lambda film: ["mpv", "--no-config", "--really-quiet", "--fs", "--no-keepaspect", "--vo=x11",
                              "--no-osc", "--cursor-autohide=always", str(folder / film)], "q", True),
        "gst-play": (lambda film: ["gst-play-1.0", "-q", "--no-interactive", f"--flags={GST_FLAGS}",
                                   f"--videosink={SINK}", str(folder / film)], None, True),
        "ffplay": (lambda film: ["ffplay", "-loglevel", "quiet", "-fs", "-autoexit", "-vf",
                                 f"scale={WIDTH}:{HEIGHT},setsar=1", str(folder / film)], "Escape", True),
    }


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def frame_watcher(x):
    """Polls the screen from outside: the red mark's arrival, then each frame number shown."""
    return x.watch_frames((DURATION + 30) * 1000, CELLS)


def watched(watcher):
    """Stops the watcher: the film's frame numbers that were seen."""
    watcher.terminate()
    # Through the same reader as wait_for_mark, which may already hold the lines after the mark.
    rest = watcher.stdout.read()
    watcher.wait()
    return {number for number in XServer.frame_numbers_in(rest) if number < FRAMES}


def wait_for_mark(watcher, timeout):
    """Reads the watcher's first line (the mark), keeping the rest for watched()."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and watcher.poll() is None:
        line = watcher.stdout.readline()
        if line.startswith("mark "):
            return float(line.split()[1])
    return None


def play_once(x, command, quit_key, ends_by_itself, quit_after=None):
    """One run: first-frame time, frames never shown, player CPU, X server CPU, peak RSS (MB),
    quit-to-exit time."""
    x.paint_root("#0000ff")
    watcher = frame_watcher(x)
    time.sleep(0.2)
    server_before = cpu_seconds(x.process.pid)
    started = time.monotonic()
    player = subprocess.Popen(command, env=x.env, cwd=x.runtime_dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mark = wait_for_mark(watcher, 15)
    first_frame = mark - started if mark is not None else None
    quit_time = None
    if quit_after is not None:
        time.sleep(quit_after)
        pressed = time.monotonic()
        x.key(quit_key)
        _, _, usage = os.wait4(player.pid, 0)
        quit_time = time.monotonic() - pressed
    else:
        deadline = started + DURATION + 20
        if not ends_by_itself:
            time.sleep(max(0.0, started + (first_frame or 0) + DURATION + 0.5 - time.monotonic()))
            x.key(quit_key)
        while True:
            pid, _, usage = os.wait4(player.pid, os.WNOHANG)
            if pid or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if not pid:
            player.kill()
            _, _, usage = os.wait4(player.pid, 0)
    server = cpu_seconds(x.process.pid) - server_before
    seen = watched(watcher)
    return {"first": first_frame, "cpu": usage.ru_utime + usage.ru_stime, "xcpu": server,
            "rss": usage.ru_maxrss / 1024, "quit": quit_time, "missed": FRAMES - len(seen)}


def watcher_cost(x):
    """The X server's CPU for the frame watcher alone, over one film's time."""
    x.paint_root("#ff0000")
    before = cpu_seconds(x.process.pid)
    watcher = frame_watcher(x)
    time.sleep(DURATION)
    watched(watcher)
    return cpu_seconds(x.process.pid) - before


def stretched(x, command):
    player = subprocess.Popen(command, env=x.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    corners = [((8, 8), (255, 0, 0)), ((WIDTH - 9, 8), (0, 255, 0)), ((8, HEIGHT - 9), (0, 0, 255)),
               ((WIDTH - 9, HEIGHT - 9), (255, 255, 0))]
    ok = all(x.wait_pixel(cx, cy, colour, tolerance=90, timeout_ms=8000) is not None for (cx, cy), colour in corners)
    player.kill()
    player.wait()
    return ok


def warning_time(x, folder):
    """Kinolo only: from process start to its warning box on screen, for a garbage file."""
    garbage = folder / "garbage.avi"
    garbage.write_bytes(bytes((i * 7919) % 251 for i in range(65536)))
    started = time.monotonic()
    player = subprocess.Popen([str(folder / "kinolo"), garbage.name], env=x.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    shown = None
    while time.monotonic() - started < 10 and shown is None:
        if x.run(os.environ["XPROBE"], "windows", str(player.pid)).stdout.strip():
            shown = time.monotonic() - started
        time.sleep(0.005)
    x.key("Return")
    player.wait(5)
    return shown


def floor(folder, film, screen_format=False):
    """ffmpeg's CPU for decoding and scaling to the screen's size; with screen_format also
    converting to the 32-bit pixels the X image needs."""
    scale = f"scale={WIDTH}:{HEIGHT}" + (",format=bgr0" if screen_format else "")
    started = os.times()
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(folder / film), "-vf", scale,
                    "-f", "null", "-"], check=True)
    ended = os.times()
    return (ended.children_user - started.children_user) + (ended.children_system - started.children_system)


def version(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, timeout=10).stdout
        return out.splitlines()[0].strip() if out else "?"
    except (OSError, subprocess.SubprocessError):
        return "?"


def summary(values, unit, digits):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    fmt = f"{{:.{digits}f}}"
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))}){unit}"


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--runs", type=int, default=5)
    arguments.add_argument("--build", default=str(ROOT / "build"))
    arguments.add_argument("--output", default=str(ROOT / "docs" / "benchmarks.md"))
    arguments.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD",
                           help="another build of Kinolo to run as one more player")
    options = arguments.parse_args()

    folder = Path(tempfile.mkdtemp(prefix="kinolo-bench-"))
    kinolos = {"kinolo": "kinolo"}
    shutil.copy2(Path(options.build) / "kinolo", folder / "kinolo")
    for also in options.also:
        label, _, build = also.partition("=")
        program = "kinolo-" + "".join(c if c.isalnum() else "-" for c in label)
        shutil.copy2(Path(build) / "kinolo", folder / program)
        kinolos[f"kinolo ({label})"] = program
    make_films(folder)
    x = XServer()
    try:
        setups = players(folder, kinolos)
        results = {(p, f): [] for p in setups for f in FILMS}
        quits = {p: [] for p in setups}
        for run in range(options.runs):
            for film_label, (film, _, _) in FILMS.items():
                for name, (command, quit_key, ends) in setups.items():
                    results[(name, film_label)].append(play_once(x, command(film), quit_key, ends))
            for name, (command, quit_key, ends) in setups.items():
                if quit_key:
                    quits[name].append(play_once(x, command("small.avi"), quit_key, ends, quit_after=2.0)["quit"])
            print(f"run {run + 1}/{options.runs} done", file=sys.stderr)
        fills = {name: stretched(x, command("quadrants.avi")) for name, (command, _, _) in setups.items()}
        warnings = [warning_time(x, folder) for _ in range(options.runs)]
        floors = {label: floor(folder, film) for label, (film, _, _) in FILMS.items()}
        screen_floors = {label: floor(folder, film, screen_format=True) for label, (film, _, _) in FILMS.items()}
        watcher_x = watcher_cost(x)
    finally:
        x.stop()
        shutil.rmtree(folder, ignore_errors=True)

    report = write_report(options, setups, results, quits, fills, floors, screen_floors, watcher_x, warnings)
    Path(options.output).write_text(report)
    print(report)


def write_report(options, setups, results, quits, fills, floors, screen_floors, watcher_x, warnings):
    lines = ["# Benchmarks", "",
             f"Made by `python3 bench/benchmark.py --runs {options.runs}"
             + "".join(f" --also '{also.partition('=')[0]}=BUILD'" for also in options.also)
             + f"` on {datetime.date.today()}, "
             f"{platform.machine()}, {os.cpu_count()} cores, Xvfb {WIDTH}x{HEIGHT}x24, no GPU; "
             f"{DURATION} s films with sound; runs interleaved player by player.", "",
             "Versions: " + "; ".join([version(["mpv", "--version"]), version(["gst-play-1.0", "--version"]),
                                        version(["ffplay", "-version"])]), "",
             "Command lines (`FILM` in the program folder):", ""]
    for name, (command, quit_key, _) in setups.items():
        shown = " ".join(command("FILM")).replace(str(Path(command("FILM")[0]).parent) + "/", "")
        shown = shown.replace(str(Path(command("FILM")[-1]).parent) + "/", "")
        lines.append(f"- {name}: `{shown}`" + (f" (quit key {quit_key})" if quit_key else ""))
    lines += ["", "Median (min–max). CPU is user+system seconds for the whole film; X is the X server's CPU "
              f"over the same time (of which {watcher_x:.2f} s is the frame watcher's own polling); RSS is the "
              f"player's peak; not shown: frames of the {FRAMES} that never reached the screen.", "",
              "| film | player | first frame | not shown | player CPU | X CPU | player+X CPU | peak RSS | stretched (4:3 corners) |",
              "|---|---|---|---|---|---|---|---|---|"]
    for film in FILMS:
        for name in setups:
            rows = results[(name, film)]
            total = [r["cpu"] + r["xcpu"] for r in rows]
            lines.append(f"| {film} | {name} | {summary([r['first'] for r in rows], ' s', 2)} | "
                         f"{summary([r['missed'] for r in rows if r['first'] is not None], '', 0)} | "
                         f"{summary([r['cpu'] for r in rows], ' s', 2)} | {summary([r['xcpu'] for r in rows], ' s', 2)} | "
                         f"{summary(total, ' s', 2)} | {summary([r['rss'] for r in rows], ' MB', 0)} | "
                         f"{'yes' if fills[name] else 'no'} |")
        lines.append(f"| {film} | floor: ffmpeg decode+scale | — | — | {floors[film]:.2f} s | — | {floors[film]:.2f} s | — | — |")
        lines.append(f"| {film} | floor, in the screen's pixels (bgr0) | — | — | {screen_floors[film]:.2f} s | — | "
                     f"{screen_floors[film]:.2f} s | — | — |")
    lines += ["", "Quit key to exit (640x360 film, after 2 s of playing):", ""]
    for name in setups:
        if quits[name]:
            lines.append(f"- {name}: {summary([q * 1000 for q in quits[name]], ' ms', 0)}")
    lines += ["", f"Kinolo, garbage file to its warning box on screen: {summary([w * 1000 if w else None for w in warnings], ' ms', 0)}"]
    for kinolo in [name for name in setups if is_kinolo(name)]:
        lines += ["", f"Ratios, {kinolo} / best peer (medians):", ""]
        lines += ratios(kinolo, [p for p in setups if not is_kinolo(p)], results, floors, screen_floors)
    return "\n".join(lines) + "\n"


def ratios(kinolo, peers, results, floors, screen_floors):
    lines = []
    for film in FILMS:
        def median(name, key):
            values = [key(r) for r in results[(name, film)] if key(r) is not None]
            return statistics.median(values) if values else None
        for label, key in [("first frame", lambda r: r["first"]), ("player+X CPU", lambda r: r["cpu"] + r["xcpu"]),
                           ("peak RSS", lambda r: r["rss"])]:
            ours = median(kinolo, key)
            theirs = [(median(p, key), p) for p in peers if median(p, key) is not None]
            if ours is None or not theirs:
                continue
            best, who = min(theirs)
            lines.append(f"- {film}, {label}: {ours / best:.2f}x ({who})")
        ours_cpu = median(kinolo, lambda r: r["cpu"] + r["xcpu"])
        if ours_cpu:
            lines.append(f"- {film}, player+X CPU against the decode+scale floor: {ours_cpu / floors[film]:.2f}x "
                         f"({ours_cpu / screen_floors[film]:.2f}x against it in the screen's pixels)")
        missed = median(kinolo, lambda r: r["missed"] if r["first"] is not None else None)
        if missed is not None:
            lines.append(f"- {film}, frames not shown: {missed:.0f} of {FRAMES}")
    return lines


if __name__ == "__main__":
    main()
