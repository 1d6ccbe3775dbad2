"""Installing Kinolo offers it in "Open with" for the film kinds its desktop entry lists and makes it
the default for none that another installed player claims: on GNOME, KDE, Xfce and with no desktop
at all, as GLib (GNOME Files, Thunar, gio), xdg-utils (xdg-open) and KDE's ranking (Dolphin) choose.

    open_with_test.py KDE_RANKING record FILE    before the package is installed: what each desktop chooses
    open_with_test.py KDE_RANKING check FILE     after: the same choices, and Kinolo offered for every kind

KDE_RANKING is the test build's kde_ranking, which asks KDE's own service library as Dolphin does.

Each desktop is read through its own list of defaults: GNOME's from gnome-session-common, KDE's
taken from Debian's Plasma packages without installing them (they would bring a whole Plasma
desktop), none for Xfce and for no desktop. KDE breaks ties in its ranking anew every time it
rebuilds its cache, so its choice is read after several rebuilds."""
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
ENTRY_NAME = "zz-kinolo.desktop"
ENTRY = CHECKOUT / "app" / ENTRY_NAME
KDE_REBUILDS = 6
KDE_RANKING = None


def kinds():
    line = next(line for line in ENTRY.read_text().splitlines() if line.startswith("MimeType="))
    return [kind for kind in line.split("=", 1)[1].split(";") if kind]


def kde_session_files(folder):
    """KDE's own list of defaults and its menu of programs (without which KDE 6 finds none), from
    Debian's packages of the Plasma workspace and desktop (Debian 12 has the list in the first,
    Debian 13 in the second), unpacked into folder: a data and a configuration folder to put first
    on the search paths."""
    download = Path(folder) / "download"
    download.mkdir()
    unpacked = Path(folder) / "plasma"
    for name in ["plasma-workspace", "plasma-desktop"]:
        subprocess.run(["apt-get", "download", name], cwd=download, check=True, capture_output=True)
        subprocess.run(["dpkg-deb", "-x", str(next(download.glob(f"{name}_*.deb"))), str(unpacked)], check=True)
    if not any(unpacked.rglob("kde-mimeapps.list")):
        raise RuntimeError("neither of Debian's Plasma packages holds KDE's list of defaults")
    data = Path(folder) / "kde-data"
    (data / "applications").mkdir(parents=True)
    for found in unpacked.rglob("kde-mimeapps.list"):
        shutil.copy(found, data / "applications")
    config = Path(folder) / "kde-config"
    (config / "menus").mkdir(parents=True)
    for found in unpacked.glob("etc/xdg/menus/*.menu"):
        shutil.copy(found, config / "menus")
    return data, config


class Desktops:
    """The environments a session of each desktop gives the programs it starts, with a home of
    their own that holds no choice of a user's."""

    def __init__(self, folder, data_dirs="/usr/local/share:/usr/share"):
        self.folder = Path(folder)
        self.home = self.folder / "home"
        self.home.mkdir(exist_ok=True)
        self.data_dirs = data_dirs
        self.kde_files = None

    def env(self, desktop):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.home),
               "XDG_CONFIG_HOME": str(self.home / ".config"), "XDG_DATA_HOME": str(self.home / ".local/share"),
               "XDG_CACHE_HOME": str(self.home / ".cache"), "XDG_CONFIG_DIRS": "/etc/xdg",
               "XDG_DATA_DIRS": self.data_dirs, "QT_QPA_PLATFORM": "offscreen", "LANG": "C.UTF-8"}
        if desktop == "KDE":
            if self.kde_files is None:
                self.kde_files = kde_session_files(self.folder)
            data, config = self.kde_files
            env["XDG_DATA_DIRS"] = f"{data}:{self.data_dirs}"
            env["XDG_CONFIG_DIRS"] = f"{config}:/etc/xdg"
            env["XDG_MENU_PREFIX"] = "plasma-"
            # xdg-mime asks KDE 5's ktraderclient5; KDE 6 has none.
            env["KDE_SESSION_VERSION"] = "5" if shutil.which("ktraderclient5") else "6"
            env["KDE_FULL_SESSION"] = "true"
        if desktop != "none":
            env["XDG_CURRENT_DESKTOP"] = desktop
        return env


@functools.cache
def kde_major_version():
    return int(subprocess.run([KDE_RANKING, "--version"], capture_output=True, text=True, check=True).stdout)


def run(command, env):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60).stdout


def glib(kind, env):
    """GLib's default and the programs it offers."""
    output = run(["gio", "mime", kind], env)
    default = re.search(r"^Default application for .*: (\S+)$", output, re.M)
    offered = re.search(r"^Registered applications:\n((?:\t.*\n)*)", output, re.M)
    return (default.group(1) if default else None,
            sorted(line.strip() for line in offered.group(1).splitlines()) if offered else [])


def xdg_utils(kind, env):
    return run(["xdg-mime", "query", "default", kind], env).strip() or None


def kde(kind, env):
    """KDE's preferred program (the default) and then all it offers; None for a kind the system's
    MIME database does not know (Debian 12's has no video/vnd.avi)."""
    lines = run([KDE_RANKING, kind], env).split()
    if not lines:
        return None
    return [None if lines[0] == "-" else lines[0]] + lines[1:]


def choices(desktops):
    """desktop -> kind -> what each tool chooses and offers."""
    found = {}
    for desktop in ["GNOME", "KDE", "XFCE", "none"]:
        env = desktops.env(desktop)
        found[desktop] = {}
        for kind in kinds():
            default, offered = glib(kind, env)
            found[desktop][kind] = {"glib": default, "glib offers": offered, "xdg-mime": xdg_utils(kind, env)}
        if desktop == "KDE":
            rankings = {kind: [] for kind in kinds()}
            for _ in range(KDE_REBUILDS):
                shutil.rmtree(env["XDG_CACHE_HOME"], ignore_errors=True)
                for kind in kinds():
                    rankings[kind].append(kde(kind, env))
            for kind, ranked in rankings.items():
                if None in ranked:
                    continue
                found[desktop][kind]["kde"] = sorted({ranking[0] for ranking in ranked if ranking[0]})
                found[desktop][kind]["kde offers"] = sorted({name for ranking in ranked for name in ranking[1:]})
    return found


class OpenWith(unittest.TestCase):
    BEFORE = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.after = choices(Desktops(cls.folder.name))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_no_kind_another_player_claims_becomes_kinolos(self):
        # KDE's ranking (and xdg-mime, which asks it under KDE) may pick another of the other
        # players after a rebuild; GLib's choice is the same every time.
        for desktop, by_kind in self.after.items():
            for kind, after in by_kind.items():
                before = self.BEFORE[desktop].get(kind, {})
                for tool in ["glib", "xdg-mime", "kde"]:
                    if not before.get(tool):
                        continue
                    with self.subTest(desktop=desktop, kind=kind, tool=tool):
                        # Where KDE's own list names an installed player, KDE 6 chooses it every
                        # time; where it names none, KDE 6 picks anew at random among all that claim
                        # the kind (several players before), and reads no key that puts one last.
                        if tool == "kde" and kde_major_version() >= 6 and len(before[tool]) > 1:
                            self.skipTest(f"KDE 6 picked {', '.join(before[tool])} at random before Kinolo was "
                                          "installed: it reads no key of a desktop entry that would put it last")
                        chosen = after[tool] if tool == "kde" else [after[tool]]
                        self.assertNotIn(ENTRY_NAME, chosen, f"before: {before}\nafter: {after}")
                        if tool == "glib" or (tool == "xdg-mime" and desktop != "KDE"):
                            self.assertEqual(after[tool], before[tool])

    def test_kinolo_is_offered_for_every_kind(self):
        for desktop, by_kind in self.after.items():
            for kind, after in by_kind.items():
                with self.subTest(desktop=desktop, kind=kind):
                    self.assertIn(ENTRY_NAME, after["glib offers"])
                    if "kde offers" in after:
                        self.assertIn(ENTRY_NAME, after["kde offers"])

    def test_where_kinolo_is_the_only_program_it_plays_on_a_double_click(self):
        with tempfile.TemporaryDirectory() as folder:
            data = Path(folder) / "share"
            (data / "applications").mkdir(parents=True)
            shutil.copy(Path("/usr/share/applications") / ENTRY_NAME, data / "applications")
            (data / "mime").symlink_to("/usr/share/mime")
            subprocess.run(["update-desktop-database", str(data / "applications")], check=True)
            desktops = Desktops(folder, data_dirs=str(data))
            for desktop in ["XFCE", "none"]:
                env = desktops.env(desktop)
                for kind in kinds():
                    with self.subTest(desktop=desktop, kind=kind):
                        self.assertEqual(glib(kind, env)[0], ENTRY_NAME)
                        self.assertEqual(xdg_utils(kind, env), ENTRY_NAME)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in ("record", "check"):
        sys.exit(__doc__)
    KDE_RANKING, mode, record = sys.argv[1:]
    if mode == "record":
        with tempfile.TemporaryDirectory() as folder:
            Path(record).write_text(json.dumps(choices(Desktops(folder)), indent=1))
        sys.exit(0)
    OpenWith.BEFORE = json.loads(Path(record).read_text())
    unittest.main(argv=sys.argv[:1], verbosity=2)
