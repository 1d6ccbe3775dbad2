"""The Windows Installer package under Wine, as a school's IT deploys it: silently, per machine, in
a fresh prefix; upgraded, refused when older, and removed without a trace.

Wine stands in for Windows' msiexec. Under Wine a per-machine shortcut lands in the user's Start
menu, and Apps & features shows no icon (Windows takes it from ARPPRODUCTICON); both are read
where Wine puts them. Wine's own menu records are switched off (winemenubuilder.exe)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest
from pathlib import Path

from harness import BLACK, EndToEnd, Run, near
from winesession import FORM_CLASS, BOX_CLASS, WINEPROBE, WinePrefix, wine_major_version, windows_path
from xsession import HEIGHT, WIDTH

MSI = os.environ.get("KINOLO_MSI", "kinolo.msi")
MSI_VERSION = os.environ.get("KINOLO_MSI_VERSION", "")
MAKE_MSI = os.environ.get("KINOLO_MAKE_MSI", "make-msi.sh")
SAMPLE_FILM = os.environ.get("KINOLO_SAMPLE_FILM", "voorbeeld.wmv")
# The kinds "Open with" is registered for, a sample of each family.
KINDS = [".mp4", ".mkv", ".mov", ".avi", ".wmv", ".mpg", ".ts", ".mp3"]
# The colour the tests paint the desktop with.
DESKTOP = (0x33, 0x66, 0x99)
UNINSTALL = "software\\microsoft\\windows\\currentversion\\uninstall"


def read_registry_file(path):
    """A Wine registry file as {key in lower case: {value name in lower case, "" for the default:
    the value as written}}."""
    keys, values = {}, None
    for line in Path(path).read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith("["):
            name = line[1:line.rindex("]")].replace("\\\\", "\\").lower()
            values = keys.setdefault(name, {})
        elif values is not None and "=" in line and (line.startswith('"') or line.startswith("@")):
            if line.startswith("@"):
                name, data = "", line[2:]
            else:
                end = line.index('"=', 1)
                name, data = line[1:end].replace("\\\\", "\\").lower(), line[end + 2:]
            values[name] = data
    return keys


class WindowsInstaller(EndToEnd):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = WinePrefix(cls.x)
        cls.prefix.env["KINOLO_WINE_DLL_OVERRIDES"] = "winemenubuilder.exe=d"
        cls.drive_c = Path(cls.prefix.path) / "drive_c"
        cls.packages = Path(tempfile.mkdtemp(prefix="kinolo-msi-"))
        major, minor, build = MSI_VERSION.split(".")
        # An older release whose program file differs from this one's.
        older_program = cls.packages / "kinolo.exe"
        older_program.write_bytes(Path(os.environ["KINOLO"]).read_bytes() + b"an older release")
        cls.older = cls.packages / "older.msi"
        cls.make_package(cls.older, f"{major}.{minor}.{int(build) - 1}", older_program)
        # The same release made again: another product code, the same version.
        cls.rebuilt = cls.packages / "rebuilt.msi"
        cls.make_package(cls.rebuilt, MSI_VERSION, Path(os.environ["KINOLO"]))

    @classmethod
    def make_package(cls, output, version, program):
        subprocess.run(["bash", MAKE_MSI, str(output), version, str(program), SAMPLE_FILM], check=True,
                       capture_output=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.remove()
        shutil.rmtree(cls.packages, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.defaults_before = self.kind_defaults(self.registry()[0])

    def msiexec(self, *arguments):
        """msiexec's whole exit code."""
        command = "msiexec " + " ".join(arguments)
        output = subprocess.run(self.prefix.command(WINEPROBE, "run", command), env=self.prefix.env,
                                capture_output=True, timeout=300).stdout.decode("utf-8", "replace")
        codes = [line.split()[1] for line in output.splitlines() if line.startswith("exit ")]
        self.assertEqual(len(codes), 1, f"{command}: {output}")
        return int(codes[0])

    def install(self, package, *properties):
        return self.msiexec("/i", f'"{windows_path(package)}"', "/qn", *properties)

    def registry(self):
        """The machine's and the user's registry once Wine has written it out."""
        self.prefix.wait_quiet(timeout=60)
        machine = read_registry_file(Path(self.prefix.path) / "system.reg")
        user = read_registry_file(Path(self.prefix.path) / "user.reg")
        return machine, user

    def entries(self, machine):
        """The Apps & features entries that name Kinolo."""
        return [values for key, values in machine.items()
                if key.startswith(UNINSTALL + "\\") and values.get("displayname") == '"Kinolo"']

    @staticmethod
    def kind_defaults(machine):
        return {kind: machine.get(f"software\\classes\\{kind}", {}).get("") for kind in KINDS}

    def installed_program(self, folder="Program Files\\Kinolo"):
        return self.drive_c / folder.replace("\\", "/") / "kinolo.exe"

    def shortcuts(self):
        return [path for path in self.drive_c.rglob("Kinolo.lnk") if "Start Menu" in str(path)]

    def uninstall_everything(self):
        machine, _ = self.registry()
        for key, values in machine.items():
            if key.startswith(UNINSTALL + "\\") and values.get("displayname") == '"Kinolo"':
                product = key.rsplit("\\", 1)[1]
                self.assertEqual(self.msiexec("/x", product.upper(), "/qn"), 0, product)

    def assert_nothing_left(self):
        machine, user = self.registry()
        found = [key for key, values in {**machine, **user}.items()
                 if "kinolo" in key or any("kinolo" in f"{name}={data}".lower() for name, data in values.items())]
        self.assertEqual(found, [], "registry keys or values that name Kinolo")
        self.assertEqual([str(p) for p in self.drive_c.rglob("*") if "kinolo" in p.name.lower()], [],
                         "files that name Kinolo")
        self.assertEqual(self.kind_defaults(machine), self.defaults_before)

    def assert_installed(self, folder="Program Files\\Kinolo"):
        machine, _ = self.registry()
        entries = self.entries(machine)
        self.assertEqual(len(entries), 1, entries)
        entry = entries[0]
        self.assertEqual(entry.get("displayversion"), f'"{MSI_VERSION}"')
        self.assertEqual(entry.get("publisher"), '"Kinolo"')
        self.assertEqual(entry.get("nomodify"), "dword:00000001")
        self.assertTrue(self.installed_program(folder).is_file())
        self.assertTrue((self.installed_program(folder).parent / "voorbeeld.wmv").is_file())
        self.assertEqual(len(self.shortcuts()), 1, self.shortcuts())
        command = f'"\\"C:\\\\{folder.replace(chr(92), chr(92) * 2)}\\\\kinolo.exe\\" \\"%1\\""'
        application = "software\\classes\\applications\\kinolo.exe"
        self.assertEqual(machine.get(application + "\\shell\\open\\command", {}).get(""), command)
        self.assertEqual(machine.get("software\\classes\\kinolo.film\\shell\\open\\command", {}).get(""), command)
        for kind in KINDS:
            with self.subTest(kind=kind):
                self.assertIn(kind, machine.get(application + "\\supportedtypes", {}))
                self.assertIn("kinolo.film", machine.get(f"software\\classes\\{kind}\\openwithprogids", {}))
        # No type's default was taken.
        self.assertEqual(self.kind_defaults(machine), self.defaults_before)
        return entry

    def test_a_silent_install_plays_its_sample_film_and_a_silent_uninstall_leaves_nothing(self):
        self.assertEqual(self.install(Path(MSI)), 0)
        self.assert_installed()
        self.assert_installed_program_plays_its_sample_film()
        self.assertEqual(self.msiexec("/x", f'"{windows_path(MSI)}"', "/qn"), 0)
        self.assert_nothing_left()

    def test_installdir_puts_the_program_elsewhere_and_an_upgrade_keeps_it_there(self):
        self.assertEqual(self.install(self.older, 'INSTALLDIR="C:\\Scholen\\Kinolo\\"'), 0)
        self.assertTrue(self.installed_program("Scholen\\Kinolo").is_file())
        self.assertEqual(self.install(Path(MSI)), 0)
        self.assert_installed("Scholen\\Kinolo")
        self.assertEqual(self.installed_program("Scholen\\Kinolo").read_bytes(), Path(os.environ["KINOLO"]).read_bytes())
        self.assertFalse(self.installed_program().exists())
        self.uninstall_everything()
        self.assert_nothing_left()

    def test_a_newer_package_replaces_an_older_one_and_an_older_one_is_refused(self):
        self.assertEqual(self.install(self.older), 0)
        self.assertIn(b"an older release", self.installed_program().read_bytes()[-64:])
        self.assertEqual(self.install(Path(MSI)), 0)
        self.assert_installed()
        self.assertEqual(self.installed_program().read_bytes(), Path(os.environ["KINOLO"]).read_bytes())
        # ERROR_INSTALL_FAILURE: the launch condition refuses a downgrade.
        self.assertEqual(self.install(self.older), 1603)
        self.assert_installed()
        self.assertEqual(self.installed_program().read_bytes(), Path(os.environ["KINOLO"]).read_bytes())
        # The same release made again replaces the installed one instead of joining it.
        self.assertEqual(self.install(self.rebuilt), 0)
        self.assert_installed()
        self.uninstall_everything()
        self.assert_nothing_left()

    def assert_installed_program_plays_its_sample_film(self):
        """The installed program, started as the Start-menu shortcut starts it, plays its sample
        film over the screen; Esc ends it with 0. Under Wine 10 a start that Wine fails by itself
        (see windows_test) is said on standard error and made once more."""
        program = types.SimpleNamespace(program=self.installed_program())
        retry = wine_major_version() >= 10
        while True:
            self.x.paint_root()
            self.x.focus_root()
            run = Run(self.x, program, "voorbeeld.wmv", launcher=self.prefix.launcher,
                      extra_env={"KINOLO_WINE_DLL_OVERRIDES": "winemenubuilder.exe=d"})
            self.runs.append(run)
            shown = self.picture_shown()
            self.x.key("Escape")
            status = run.wait_exit(10)
            if (shown and status == 0) or not retry:
                break
            print(f"windows_install_test: Wine failed the start (picture {shown}, status {status});"
                  " started once more", file=sys.stderr)
            run.kill()
            retry = False
        self.assertTrue(shown, f"the sample film never showed\n{run.output()}")
        self.assertEqual(status, 0, run.output())

    def picture_shown(self, timeout=30):
        """True once the film window is up and no box is, the desktop is covered to the corners,
        and the film's picture shows: the test pattern's colours, not black."""
        corners = [(8, 8), (WIDTH - 9, 8), (8, HEIGHT - 9), (WIDTH - 9, HEIGHT - 9)]
        inside = [(WIDTH // 4, HEIGHT // 4), (WIDTH // 2, HEIGHT // 2), (3 * WIDTH // 4, 3 * HEIGHT // 4)]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.prefix.windows()
            if any(w.class_name == BOX_CLASS for w in windows):
                return False
            covered = not any(near(self.x.pixel(x, y), DESKTOP, 8) for x, y in corners)
            picture = any(not near(self.x.pixel(x, y), BLACK, 30) for x, y in inside)
            if any(w.class_name == FORM_CLASS for w in windows) and covered and picture:
                return True
            time.sleep(0.3)
        return False


if __name__ == "__main__":
    unittest.main()
