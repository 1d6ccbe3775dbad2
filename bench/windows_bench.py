#!/usr/bin/env python3
"""The Windows program under Wine in Xvfb, for each device it plays with: time from the start to
the first picture on the screen, CPU for a whole 10 s film (the program's process, Wine's server and
the X server) and peak memory, for MPG, WMV, MP4 and AVI; and the program file's size. Each device's
bare program (bare_player.exe: the least a program does to play a film over the screen with MCI's
DirectShow device or Media Foundation's old player, MFPlay; bare_engine.exe: the same with Media
Foundation's Media Engine, the program's device) runs in the same prefix and the same run, as the
anchor the program's rows are set against; mpv plays the same films natively beside them.

    python3 bench/windows_bench.py [--runs N] [--first-pictures N] [--also LABEL=PROGRAM.exe ...] [--steps]
        (after scripts/test.sh, which builds both sides)

The devices: Media Foundation's Media Engine (only where Wine shows a Direct3D picture in a child
window: Wine 10 and later) and MCI (the Media Engine taken away, as on an N edition). --also adds another build of the
program, as it chooses its device itself (for a change measured against the code before it).
--first-pictures adds starts that end at the first picture, for a steadier median of it (it
varies by up to 0.2 s from start to start under Wine). --steps adds the bare program's steps
towards the program's own way with MCI: the picture drawn in a panel it gives the device, that
done from a thread of its own, and the film started before the window is fitted to the screen and
shown (the program's order); with Media Foundation that last.

Wine is not Windows: these figures tell how the Windows side behaves under Wine on this machine,
and show a change on its playback path, not what a school PC will measure.
"""
import argparse
import os
import random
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
os.environ.setdefault("WINEPROBE", str(ROOT / "build-windows" / "tests" / "win32" / "wineprobe.exe"))

from winesession import WinePrefix, wine_major_version  # noqa: E402
from sound import SoundServer  # noqa: E402
from xsession import HEIGHT, WIDTH, ProgramFolder, XServer  # noqa: E402

PROGRAM = ROOT / "build-windows" / "kinolo.exe"
BARE_PLAYER = ROOT / "build-windows" / "tests" / "win32" / "bare_player.exe"
BARE_ENGINE = ROOT / "build-windows" / "tests" / "win32" / "bare_engine.exe"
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
# Inside the red quadrant whether the picture is stretched or letterboxed (Wine 10's Media
# Foundation renderer keeps the film's proportions).
RED_POINT = (WIDTH // 2 - WIDTH // 5, HEIGHT // 4)
# In the yellow quadrant of a picture over the whole screen, stretched or letterboxed: a player that
# shows the film at its own size, in a corner, does not count as playing it over the screen.
YELLOW_POINT = (3 * WIDTH // 4, 3 * HEIGHT // 4)


def make_films(folder):
    for name, codec in KINDS.values():
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex", QUADRANTS, "-f", "lavfi",
                        "-i", "sine=frequency=440:sample_rate=44100", "-t", str(SECONDS), *codec,
                        str(Path(folder) / name)], check=True)


def cpu_seconds(pids):
    """CPU seconds so far of each process that is still there."""
    seconds = {}
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            seconds[pid] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (FileNotFoundError, IndexError):
            pass
    return seconds


def wineservers():
    found = []
    for process in Path("/proc").iterdir():
        try:
            if process.name.isdigit() and b"wineserver" in (process / "cmdline").read_bytes():
                found.append(process.name)
        except OSError:  # gone while looking
            pass
    return found


def start_to_first_picture(x, command, film, env, output):
    """A player started on a blank screen: its process, when it started, and the seconds to the
    film's red quadrant on the screen (None if it never came)."""
    x.paint_root()
    process = subprocess.Popen([*command, film], env=dict(x.env, **(env or {})), cwd=tempfile.gettempdir(),
                               stdin=subprocess.DEVNULL, stdout=output, stderr=output)
    started = time.monotonic()
    first = x.wait_pixel(*RED_POINT, (255, 0, 0), timeout_ms=20000)
    return process, started, time.monotonic() - started if first is not None else None


def one_run(x, command, film, env=None):
    """One player on one film: started, timed to its first picture, stopped with Esc (mpv: q)
    after the film's end."""
    before = cpu_seconds(wineservers() + [str(x.process.pid)])
    log = tempfile.TemporaryFile()
    process, started, first_picture = start_to_first_picture(x, command, film, env, log)
    over_the_screen = first_picture is not None and all(abs(a - b) <= 90 for a, b in zip(x.pixel(*YELLOW_POINT), (255, 255, 0)))
    time.sleep(max(0.0, SECONDS + 1.0 - (time.monotonic() - started)))
    # Reaped here, not by Popen, so that its resource usage is read.
    pid, status, usage = os.wait4(process.pid, os.WNOHANG)
    if pid == 0:
        x.key("q" if command[0] == "mpv" else "Escape")
        # Wine 10 now and then loses the key: such a run is ended and counted as killed.
        deadline = time.monotonic() + 10
        while pid == 0 and time.monotonic() < deadline:
            time.sleep(0.1)
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == 0:
            process.kill()
            _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    after = cpu_seconds(wineservers() + [str(x.process.pid)])
    others = sum(seconds - before.get(pid, 0.0) for pid, seconds in after.items())
    log.seek(0)
    said = log.read().decode(errors="replace")
    log.close()
    if process.returncode != 0 and "kinolo" in said:
        # The program says why it ended otherwise; the table has room only for the status.
        print(f"windows_bench: {Path(command[-1]).name} {film} ended with {process.returncode}; its last lines:",
              *said.splitlines()[-8:], sep="\n  ", file=sys.stderr, flush=True)
    return {"first": first_picture, "cpu": usage.ru_utime + usage.ru_stime, "others": others,
            "rss": usage.ru_maxrss / 1024, "status": os.waitstatus_to_exitcode(status), "whole": over_the_screen,
            "device": "Media Foundation" if "opened with Media Foundation" in said
            else "MCI" if "opened with MCI" in said else "—"}


def first_picture_only(x, command, film, env=None):
    """One start up to its first picture, then Esc (mpv: q): the seconds to it, or None."""
    process, _, first_picture = start_to_first_picture(x, command, film, env, subprocess.DEVNULL)
    # A moment of play, as a person sees it, before the key.
    time.sleep(0.3)
    x.key("q" if command[0] == "mpv" else "Escape")
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return first_picture


def warm_up(x, command, film, env=None):
    """One start that is not counted: the first start of a program in a prefix (and of Wine's
    GStreamer on a film's kind) pays for loading from the disk, and would land on whichever player
    comes first."""
    first_picture_only(x, command, film, env)


def median_range(values, unit, digits=2):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f}) {unit}"


def ratio(ours, peer):
    ours = [v for v in ours if v is not None]
    peer = [v for v in peer if v is not None]
    if not ours or not peer or statistics.median(peer) == 0:
        return "—"
    return f"{statistics.median(ours) / statistics.median(peer):.2f}×"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=PROGRAM.exe")
    parser.add_argument("--steps", action="store_true", help="also the bare MCI program's steps towards the program")
    parser.add_argument("--first-pictures", type=int, default=0, metavar="N",
                        help="N more starts of each player on each film, timed to the first picture only")
    parser.add_argument("--report", default=str(ROOT / "docs" / "benchmarks-windows.md"))
    arguments = parser.parse_args()
    films = tempfile.mkdtemp(prefix="kinolo-bench-films-")
    make_films(films)
    x = XServer()
    # A sound server with a null sink, as a desktop has one: without a sound device Media
    # Foundation refuses a film with sound, and the bare MFPlay program would show nothing.
    sound = SoundServer(x.env)
    x.env = sound.env
    prefix = WinePrefix(x)
    # Wine's server stays up for the whole run: otherwise it ends a few seconds after a program
    # does, and whichever player comes after mpv would pay for its start.
    subprocess.run([shutil.which("wineserver") or "/usr/lib/wine/wineserver", "-p"],
                   env=dict(x.env, WINEPREFIX=prefix.path), check=True)
    folder = ProgramFolder(PROGRAM, films, name="kinolo.exe")
    details = {"KINOLO_DETAILS": "1"}
    bare = folder.path / "bare_player.exe"
    bare.write_bytes(BARE_PLAYER.read_bytes())
    bare_engine = folder.path / "bare_engine.exe"
    bare_engine.write_bytes(BARE_ENGINE.read_bytes())
    players = {}
    # Each of the program's rows with the bare program of its device, its anchor.
    anchors = {}
    if wine_major_version() >= 10:
        players["kinolo, Media Foundation"] = ([*prefix.launcher, str(folder.program)], details)
        players["bare Media Engine"] = ([*prefix.launcher, str(bare_engine), "engine"], {})
        players["bare MFPlay"] = ([*prefix.launcher, str(bare), "mfplay"], {})
        anchors["kinolo, Media Foundation"] = "bare Media Engine"
        if arguments.steps:
            players["bare MFPlay, fitted after the start"] = ([*prefix.launcher, str(bare), "mfplay-fitted"], {})
            anchors["bare MFPlay, fitted after the start"] = "bare MFPlay"
    no_foundation = {"KINOLO_WINE_DLL_OVERRIDES": "mfmediaengine=d"}
    players["kinolo, MCI"] = ([*prefix.launcher, str(folder.program)], {**details, **no_foundation})
    players["bare MCI"] = ([*prefix.launcher, str(bare), "mci"], no_foundation)
    anchors["kinolo, MCI"] = "bare MCI"
    if arguments.steps:
        players["bare MCI, in a panel"] = ([*prefix.launcher, str(bare), "mci-panel"], no_foundation)
        players["bare MCI, in a panel, on a thread"] = ([*prefix.launcher, str(bare), "mci-thread"], no_foundation)
        players["bare MCI, fitted after the start"] = ([*prefix.launcher, str(bare), "mci-fitted"], no_foundation)
        for step in ("in a panel", "in a panel, on a thread", "fitted after the start"):
            anchors[f"bare MCI, {step}"] = "bare MCI"
    # Every build of the program takes a film's name in its own folder; the others a path.
    programs = {player for player in players if player.startswith("kinolo")}
    for also in arguments.also:
        label, _, program = also.partition("=")
        copy = folder.path / f"{label}.exe"
        copy.write_bytes(Path(program).read_bytes())
        players[label] = ([*prefix.launcher, str(copy)], details)
        programs.add(label)
    players["mpv (native)"] = (["mpv", "--no-config", "--really-quiet", "--fs", "--no-keepaspect", "--vo=x11", "--no-osc",
                                "--cursor-autohide=always", "--keep-open=no"], {})
    results = {(kind, player): [] for kind in KINDS for player in players}

    def film_for(player, name):
        return name if player in programs else str(folder.path / name)

    first_pictures = {(kind, player): [] for kind in KINDS for player in players}
    try:
        order = list(players)
        for name, _ in KINDS.values():
            for player in order:
                command, env = players[player]
                warm_up(x, command, film_for(player, name), env)
        for run in range(arguments.runs):
            for kind, (name, _) in KINDS.items():
                # Each film of each run in another order, the same in every session, so that no
                # player always comes right after another (a turned list keeps its neighbours:
                # the program always followed mpv, and paid for it).
                shuffled = random.Random(f"{run}/{name}").sample(order, len(order))
                for player in shuffled:
                    command, env = players[player]
                    results[(kind, player)].append(one_run(x, command, film_for(player, name), env))
        # The first picture varies by up to 0.2 s from start to start under Wine: more starts make
        # its median steady, without another 10 s of film each.
        for start in range(arguments.first_pictures):
            for kind, (name, _) in KINDS.items():
                for player in random.Random(f"first/{start}/{name}").sample(order, len(order)):
                    command, env = players[player]
                    first_pictures[(kind, player)].append(first_picture_only(x, command, film_for(player, name), env))
    finally:
        prefix.remove()
        sound.stop()
        x.stop()
        folder.remove()
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    mpv = subprocess.run(["mpv", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    lines = [
        "# The Windows program under Wine",
        "",
        f"{time.strftime('%Y-%m-%d')}, {wine}, {mpv}, Xvfb {WIDTH}x{HEIGHT}, {os.cpu_count()} cores, no GPU, "
        "sound to a PulseAudio null sink;",
        f"`python3 bench/windows_bench.py --runs {arguments.runs}{' --steps' if arguments.steps else ''}"
        f"{f' --first-pictures {arguments.first_pictures}' if arguments.first_pictures else ''}`"
        + "".join(f" `--also {a.partition('=')[0]}=…`" for a in arguments.also) + ".",
        f"A 4:3 film of {SECONDS} s, 640x480 at 25 fps with a 440 Hz tone, over the screen; each player has started",
        "once on each film, up to its first picture, before the runs that count, and the players of each film",
        "and run come in another order; first picture = start",
        "to the film's red quadrant on the screen (inside the picture whether it is stretched or letterboxed),",
        f"over the runs and {arguments.first_pictures} more starts of each player on each film that end at it;",
        "over the screen = runs whose first picture also showed the yellow quadrant at the screen's lower right;",
        "CPU = the player's process for the whole film (decoding runs inside it, through Wine's GStreamer);",
        "Wine's server and the X server are given apart. Medians (min–max). The device is the one the program",
        "said it played with. Ratios: the program against the bare program of its device (bare_player.exe in the",
        "same prefix: a window, the device, play, Esc), and every row against mpv playing the same film natively",
        "in the same X server. Wine is not Windows, so they show a change on the Windows side's playback path,",
        "not what a school PC will measure.",
        "",
        f"Program file: `kinolo.exe`, {PROGRAM.stat().st_size / 1024:.0f} KiB, statically linked (system DLLs only).",
        "",
        "| film | player | device | first picture | over the screen | player CPU | wineserver + X CPU | peak RSS | exit | "
        "first picture / bare | CPU / bare | RSS / bare | first picture / mpv | CPU / mpv | RSS / mpv |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]

    def firsts(kind, player):
        return [r["first"] for r in results[(kind, player)]] + first_pictures[(kind, player)]

    def ratios(kind, player, peer):
        runs, peers = results[(kind, player)], results[(kind, peer)]
        return [ratio(firsts(kind, player), firsts(kind, peer)),
                ratio([r["cpu"] + r["others"] for r in runs], [r["cpu"] + r["others"] for r in peers]),
                ratio([r["rss"] for r in runs], [r["rss"] for r in peers])]

    for kind in KINDS:
        for player in players:
            runs = results[(kind, player)]
            devices = "/".join(sorted({r["device"] for r in runs}))
            row = [kind, player, devices if player.startswith("kinolo") else "—",
                   median_range(firsts(kind, player), "s"), f"{sum(r['whole'] for r in runs)}/{len(runs)}",
                   median_range([r["cpu"] for r in runs], "s"),
                   median_range([r["others"] for r in runs], "s"), median_range([r["rss"] for r in runs], "MB", 0),
                   str(sorted({r["status"] for r in runs}))]
            row += ratios(kind, player, anchors[player]) if player in anchors else ["", "", ""]
            row += ["", "", ""] if player.startswith("mpv") else ratios(kind, player, "mpv (native)")
            lines.append("| " + " | ".join(row) + " |")
    report = "\n".join(lines) + "\n"
    Path(arguments.report).write_text(report)
    print(report)


if __name__ == "__main__":
    main()
