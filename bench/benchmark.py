#!/usr/bin/env python3
"""Kinolo against general players on this machine, side by side, on the screen sizes people have.

For each screen (1366x768, 1920x1080, 3840x2160, each its own Xvfb), film (from a 352x288 MPEG-1 to
a 2160p H.264, HEVC, VP9 and AV1; all made here with ffmpeg) and player: time from process start
to the first frame on screen (read from outside, by polling a screen pixel), the frames that never
reached the screen (every frame shows its number as a row of light and dark cells, read from
outside as well), CPU seconds of the player and of the X server during the film, the cost per
megapixel put on the screen, and peak RSS. Also the floor: ffmpeg decoding and scaling the same
film into the screen's pixels, into the null muxer; and on the 1920x1080 screen the time from the
quit key to the process's exit and Kinolo's time to its warning box. The report gives each row's
ratios against the best peer with the targets, how each figure grows from the smallest case to the
largest, and the film size at which each player starts to lose frames. Writes docs/benchmarks.md.

    python3 bench/benchmark.py [--runs N] [--quick] [--build build] [--also LABEL=BUILD ...]

--quick plays only the 1920x1080 screen's 640x360 and 1080p H.264 rows. --also adds another build
of Kinolo as one more player (for a change measured against the code before it, or a build option
such as KINOLO_RENDER_API_ON_X11 against the default).
"""
import argparse
import datetime
import os
import platform
import random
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
from xsession import XServer  # noqa: E402

DURATION = 8
RATE = 30
FRAMES = DURATION * RATE
# Every frame of a benchmark film has a red block in its top-left corner and its number in binary
# along the bottom eighth: after an always-light first cell (so that a black or blank screen reads
# as no number at all), cell k+1 is light when bit k is set. The X session's frame watcher reads both.
CELLS = 11
# playbin's own converters would keep the film's proportions (borders); without them
# (native-video, and no subtitle, deinterlace or colour-balance stages) the sink stretches.
GST_FLAGS = "0x53"

SCREENS = {"1366x768": (1366, 768), "1920x1080": (1920, 1080), "3840x2160": (3840, 2160)}
MAIN_SCREEN = "1920x1080"
H264 = ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"]
OPUS = ["-c:a", "libopus", "-b:a", "128k"]
# label: (file name, size, encoder arguments); in the order of the report.
FILMS = {
    "352x288 MPEG-1 MPG": ("vcd.mpg", "352x288", ["-c:v", "mpeg1video", "-q:v", "4", "-c:a", "mp2", "-b:a", "192k"]),
    "640x360 MPEG-4 AVI": ("small.avi", "640x360", ["-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame", "-b:a", "128k"]),
    "640x360 WMV": ("small.wmv", "640x360", ["-c:v", "wmv2", "-b:v", "1500k", "-c:a", "wmav2", "-b:a", "128k"]),
    "1920x1080 H.264 MP4": ("full.mp4", "1920x1080", H264),
    "1920x1080 HEVC MP4": ("full-hevc.mp4", "1920x1080", ["-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1",
                                                          "-x265-params", "log-level=error", "-pix_fmt", "yuv420p",
                                                          "-c:a", "aac", "-b:a", "128k"]),
    "1920x1080 VP9 WebM": ("full-vp9.webm", "1920x1080", ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                                          "-row-mt", "1", "-b:v", "4M", *OPUS]),
    "1920x1080 AV1 WebM": ("full-av1.webm", "1920x1080", ["-c:v", "libsvtav1", "-preset", "12", "-crf", "35", *OPUS]),
    "3840x2160 H.264 MP4": ("uhd.mp4", "3840x2160", H264),
}
LARGEST_FILM = "3840x2160 H.264 MP4"
QUICK_FILMS = ["640x360 MPEG-4 AVI", "1920x1080 H.264 MP4"]
# ffplay converts and scales on one thread at several times everyone's CPU: measured on the main
# screen only, where it has always been.
MAIN_SCREEN_ONLY = {"ffplay"}


def film_pixels(label):
    width, height = FILMS[label][1].split("x")
    return int(width) * int(height)


def make_films(folder, labels=None):
    for label in labels or FILMS:
        name, size, codec = FILMS[label]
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


def players(folder, kinolos, width, height):
    """Each player set up to fill the screen stretched and to end at the end of the film: the
    command for a film, the key that quits it, and whether it ends by itself."""
    sink = (f"videoconvertscale add-borders=false ! video/x-raw,width={width},height={height},pixel-aspect-ratio=1/1"
            " ! ximagesink")
    ours = {name: (lambda film, program=program: [str(folder / program), film], "Escape", False)
            for name, program in kinolos.items()}
    return {
        **ours,
        "mpv": (lambda film: ["mpv", "--no-config", "--really-quiet", "--fs", "--no-keepaspect", "--vo=x11",
                              "--no-osc", "--cursor-autohide=always", str(folder / film)], "q", True),
        "gst-play": (lambda film: ["gst-play-1.0", "-q", "--no-interactive", f"--flags={GST_FLAGS}",
                                   f"--videosink={sink}", str(folder / film)], None, True),
        "ffplay": (lambda film: ["ffplay", "-loglevel", "quiet", "-fs", "-autoexit", "-vf",
                                 f"scale={width}:{height},setsar=1", str(folder / film)], "Escape", True),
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


def stretched(x, command, width, height):
    player = subprocess.Popen(command, env=x.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    corners = [((8, 8), (255, 0, 0)), ((width - 9, 8), (0, 255, 0)), ((8, height - 9), (0, 0, 255)),
               ((width - 9, height - 9), (255, 255, 0))]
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


def floor(folder, film, width, height):
    """ffmpeg's CPU for decoding and scaling to the screen's size in the 32-bit pixels an X image
    needs."""
    started = os.times()
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(folder / film), "-vf",
                    f"scale={width}:{height},format=bgr0", "-f", "null", "-"], check=True)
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


def median(rows, key):
    values = [key(r) for r in rows if r["first"] is not None and key(r) is not None]
    return statistics.median(values) if values else None


def total_cpu(row):
    return row["cpu"] + row["xcpu"]


def per_shown_megapixel(screen):
    """Player+X CPU in milliseconds per megapixel put on the screen."""
    width, height = SCREENS[screen]

    def cost(row):
        shown = FRAMES - row["missed"]
        return 1000 * total_cpu(row) / (shown * width * height / 1e6) if shown > 0 else None
    return cost


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--runs", type=int, default=1)
    arguments.add_argument("--quick", action="store_true", help="the 1920x1080 screen's 640x360 and 1080p rows only")
    arguments.add_argument("--build", default=str(ROOT / "build"))
    arguments.add_argument("--output", default=str(ROOT / "docs" / "benchmarks.md"))
    arguments.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD",
                           help="another build of Kinolo to run as one more player")
    options = arguments.parse_args()

    rows = ([(MAIN_SCREEN, film) for film in QUICK_FILMS] if options.quick
            else [(screen, film) for screen in SCREENS for film in FILMS])
    folder = Path(tempfile.mkdtemp(prefix="kinolo-bench-"))
    kinolos = {"kinolo": "kinolo"}
    shutil.copy2(Path(options.build) / "kinolo", folder / "kinolo")
    for also in options.also:
        label, _, build = also.partition("=")
        program = "kinolo-" + "".join(c if c.isalnum() else "-" for c in label)
        shutil.copy2(Path(build) / "kinolo", folder / program)
        kinolos[f"kinolo ({label})"] = program
    make_films(folder, sorted({film for _, film in rows}, key=list(FILMS).index))
    names = list(players(folder, kinolos, *SCREENS[MAIN_SCREEN]))
    results = {}
    quits, fills, warnings, floors, watcher_x = {}, {}, [], {}, {}
    try:
        for screen in dict.fromkeys(screen for screen, _ in rows):
            width, height = SCREENS[screen]
            x = XServer(width, height)
            try:
                setups = {name: setup for name, setup in players(folder, kinolos, width, height).items()
                          if screen == MAIN_SCREEN or name not in MAIN_SCREEN_ONLY}
                films = [film for row_screen, film in rows if row_screen == screen]
                for run in range(options.runs):
                    for film in films:
                        # Each film of each run in another order, the same in every session: a
                        # player that always came right after another would pay for what that one
                        # left behind (the X server's memory, the sound server's stream).
                        for name in random.Random(f"{screen}/{run}/{film}").sample(list(setups), len(setups)):
                            command, quit_key, ends = setups[name]
                            results.setdefault((screen, film, name), []).append(
                                play_once(x, command(FILMS[film][0]), quit_key, ends))
                    print(f"{screen}: run {run + 1}/{options.runs} done", file=sys.stderr)
                for film in films:
                    floors[(screen, film)] = floor(folder, FILMS[film][0], width, height)
                watcher_x[screen] = watcher_cost(x)
                if screen == MAIN_SCREEN:
                    for name, (command, quit_key, ends) in setups.items():
                        if quit_key:
                            quits[name] = [play_once(x, command("small.avi"), quit_key, ends, quit_after=2.0)["quit"]
                                           for _ in range(options.runs)]
                        fills[name] = stretched(x, command("quadrants.avi"), width, height)
                    warnings = [warning_time(x, folder) for _ in range(max(options.runs, 3))]
            finally:
                x.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    report = write_report(options, rows, names, kinolos, results, quits, fills, floors, watcher_x, warnings)
    Path(options.output).write_text(report)
    print(report)


def write_report(options, rows, names, kinolos, results, quits, fills, floors, watcher_x, warnings):
    command_line = (f"python3 bench/benchmark.py --runs {options.runs}" + (" --quick" if options.quick else "")
                    + "".join(f" --also '{also.partition('=')[0]}=BUILD'" for also in options.also))
    lines = ["# Benchmarks", "",
             f"Made by `{command_line}` on {datetime.date.today()}, {platform.machine()}, {os.cpu_count()} cores, "
             f"Xvfb (24-bit) at each screen size, no GPU; {DURATION} s films at {RATE} fps with sound; "
             "players one after the other, film by film, in another order for each film and run.", "",
             "Versions: " + "; ".join([version(["mpv", "--version"]), version(["gst-play-1.0", "--version"]),
                                        version(["ffplay", "-version"])]), "",
             f"Command lines (`FILM` in the program folder, `W`x`H` the screen's size; ffplay on the {MAIN_SCREEN} "
             "screen only):", ""]
    for name, (command, quit_key, _) in players(Path("/F"), kinolos, "W", "H").items():
        shown = " ".join(command("FILM")).replace("/F/", "")
        lines.append(f"- {name}: `{shown}`" + (f" (quit key {quit_key})" if quit_key else ""))
    lines += ["", "Median (min–max). CPU is user+system seconds over the whole film, X the X server's over the same "
              "time (including the frame watcher's own polling, given per screen); per shown MP: player+X CPU in "
              f"milliseconds per megapixel put on the screen; RSS the player's peak; not shown: frames of the {FRAMES} "
              "that never reached the screen. Floor: ffmpeg decoding and scaling the film into the screen's "
              "pixels (bgr0)."]
    screens = list(dict.fromkeys(screen for screen, _ in rows))
    for screen in screens:
        lines += ["", f"## Screen {screen}", "",
                  f"Frame watcher's own X CPU: {watcher_x[screen]:.2f} s.", "",
                  "| film | player | first frame | not shown | player CPU | X CPU | player+X CPU | per shown MP | peak RSS |",
                  "|---|---|---|---|---|---|---|---|---|"]
        for row_screen, film in rows:
            if row_screen != screen:
                continue
            for name in names:
                runs = results.get((screen, film, name))
                if not runs:
                    continue
                played = [r for r in runs if r["first"] is not None]
                lines.append(
                    f"| {film} | {name} | {summary([r['first'] for r in runs], ' s', 2)} | "
                    f"{summary([r['missed'] for r in played], '', 0)} | {summary([r['cpu'] for r in played], ' s', 2)} | "
                    f"{summary([r['xcpu'] for r in played], ' s', 2)} | {summary([total_cpu(r) for r in played], ' s', 2)} | "
                    f"{summary([per_shown_megapixel(screen)(r) for r in played], ' ms', 1)} | "
                    f"{summary([r['rss'] for r in played], ' MB', 0)} |")
            lines.append(f"| {film} | floor: ffmpeg decode+scale | — | — | {floors[(screen, film)]:.2f} s | — | "
                         f"{floors[(screen, film)]:.2f} s | — | — |")
    for kinolo in [name for name in names if is_kinolo(name)]:
        lines += ["", f"## Targets: {kinolo} against the best peer in the same run", "",
                  "Ratios of medians. Targets: first frame ≤ 1.0x (the 2160p film ≤ 1.1x for now), player+X CPU "
                  "≤ 1.0x, peak RSS ≤ 1.2x, no frame lost where any peer shows them all.", "",
                  "| screen | film | first frame | player+X CPU | peak RSS | frames not shown (best peer) | misses |",
                  "|---|---|---|---|---|---|---|"]
        lines += target_rows(kinolo, rows, names, results)
    lines += growth(rows, names, results)
    lines += first_losses(rows, names, results)
    if quits:
        lines += ["", f"Quit key to exit ({MAIN_SCREEN} screen, 640x360 film, after 2 s of playing):", ""]
        for name, times in quits.items():
            lines.append(f"- {name}: {summary([q * 1000 for q in times], ' ms', 0)}")
        lines += ["", f"Stretched over the whole screen (a 4:3 film's corners in the screen's corners): "
                  + ", ".join(f"{name} {'yes' if ok else 'no'}" for name, ok in fills.items())]
        lines += ["", f"Kinolo, garbage file to its warning box on screen: "
                  f"{summary([w * 1000 if w else None for w in warnings], ' ms', 0)}"]
    return "\n".join(lines) + "\n"


def target_rows(kinolo, rows, names, results):
    peers = [name for name in names if not is_kinolo(name)]
    lines = []
    for screen, film in rows:
        ours = results.get((screen, film, kinolo), [])
        theirs = {peer: results[(screen, film, peer)] for peer in peers if (screen, film, peer) in results}
        cells, misses = [], []
        limits = {"first frame": 1.1 if film == LARGEST_FILM else 1.0, "player+X CPU": 1.0, "peak RSS": 1.2}
        for label, key in [("first frame", lambda r: r["first"]), ("player+X CPU", total_cpu), ("peak RSS", lambda r: r["rss"])]:
            mine = median(ours, key)
            best = min(((median(runs, key), peer) for peer, runs in theirs.items() if median(runs, key) is not None),
                       default=None)
            if mine is None or best is None:
                cells.append("—")
                continue
            ratio = mine / best[0]
            cells.append(f"{ratio:.2f}x ({best[1]})")
            if ratio > limits[label]:
                misses.append(label)
        lost = median(ours, lambda r: r["missed"])
        peers_lost = [(median(runs, lambda r: r["missed"]), peer) for peer, runs in theirs.items()
                      if median(runs, lambda r: r["missed"]) is not None]
        fewest = min(peers_lost, default=None)
        cells.append(f"{lost:.0f} ({fewest[0]:.0f}, {fewest[1]})" if lost is not None and fewest else "—")
        if lost is not None and fewest and lost > 0 and fewest[0] == 0:
            misses.append("frames")
        lines.append(f"| {screen} | {film} | " + " | ".join(cells) + f" | {', '.join(misses) or 'none'} |")
    return lines


def growth(rows, names, results):
    """Each figure from the smallest case (fewest pixels on the smallest screen) to the largest."""
    def size(row):
        screen, film = row
        width, height = SCREENS[screen]
        return (width * height, film_pixels(film))
    smallest, largest = min(rows, key=size), max(rows, key=size)
    if smallest == largest:
        return []
    lines = ["", f"## Growth from the smallest case ({smallest[0]}, {smallest[1]}) to the largest "
             f"({largest[0]}, {largest[1]})", "", "| player | first frame | player+X CPU | peak RSS |", "|---|---|---|---|"]
    for name in names:
        low, high = results.get((*smallest, name), []), results.get((*largest, name), [])
        cells = []
        for key in (lambda r: r["first"], total_cpu, lambda r: r["rss"]):
            a, b = median(low, key), median(high, key)
            cells.append(f"{b / a:.1f}x" if a and b else "—")
        if low or high:
            lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return lines


def first_losses(rows, names, results):
    """Per player and screen: the smallest film (by its pixels) of which frames never reached the screen."""
    screens = list(dict.fromkeys(screen for screen, _ in rows))
    if len(rows) <= len(screens):
        return []
    lines = ["", "## The smallest film of which frames were lost (median of the runs above 0)", "",
             "| player | " + " | ".join(screens) + " |", "|---|" + "---|" * len(screens)]
    for name in names:
        cells = []
        for screen in screens:
            films = sorted((film for row_screen, film in rows if row_screen == screen), key=film_pixels)
            played = [film for film in films if median(results.get((screen, film, name), []), lambda r: r["missed"]) is not None]
            lossy = [film for film in played if median(results[(screen, film, name)], lambda r: r["missed"]) > 0]
            cells.append(lossy[0] if lossy else ("none" if played else "—"))
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return lines


if __name__ == "__main__":
    main()
