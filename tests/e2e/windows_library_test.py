"""Libraries planted beside the Windows program and in the folder it is started from, under the
names of the libraries it imports or loads and of system libraries known to load others: the film
plays and none of them is ever loaded.

Wine takes a library of a system name from a folder only when told to prefer a native one
(WINEDLLOVERRIDES="NAME=n,b"), as Windows does for every library that is not one of its known
ones: each name is tried that way, one at a time. The planted library (planted.dll) leaves a
marker for each load. Wine's own start of a process loads some names from the program's folder
whatever the program file asks (it reads no DependentLoadFlags, and an override passes over
Windows' known libraries): such a load, made before the program's first act, is said on standard
error as Wine's, with its reason; one made after it fails the test.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from windows_test import END_LINE, WINE_FAULT_AT_THE_END, WINE_MAJOR_VERSION, WineDesktop
from winesession import windows_path

sys.path.insert(0, str(Path(__file__).parents[1] / "package"))
from pe import ProgramFile  # noqa: E402
from windows_program_test import COMMON_CONTROLS, KNOWN_LIBRARIES  # noqa: E402

PLANTED = os.environ.get("KINOLO_PLANTED_LIBRARY", "planted.dll")
# Imported by the program file; loaded by it at run time (the media devices and what MCI loads for
# them); system libraries known to load others.
IMPORTED = ["advapi32", "comctl32", "comdlg32", "gdi32", "kernel32", "msvcrt", "ole32", "oleaut32", "user32"]
LOADED = ["winmm", "mfplat", "mfmediaengine", "d3d11", "dxgi", "mmdevapi", "mciqtz32", "mciavi32", "quartz",
          "msacm32", "msvfw32", "avifil32", "devenum"]
LOADING_OTHERS = ["version", "uxtheme", "dwmapi", "oleacc", "propsys", "cryptbase", "wtsapi32", "windowscodecs",
                  "imm32", "shcore"]
# The program's first act: every later load comes from the system's folder. Wine's relay trace
# shows the call; its library trace shows each load, in the order they happen.
# (Wine's relay filter takes the bare function's name.)
FIRST_ACT_CALL = "SetDefaultDllDirectories"
FIRST_ACT = f"Call KERNEL32.{FIRST_ACT_CALL}("
WINE_TRACE = "+loaddll,+relay"


class PlantedLibraries(WineDesktop):
    """In the test build's prefix, where the films play through MCI as on an N edition; Media
    Foundation's libraries are taken away there by override, so their names are planted in a stock
    prefix (PlantedLibrariesInAStockPrefix)."""

    names = IMPORTED + [name for name in LOADED if not name.startswith("mf")] + LOADING_OTHERS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # What the program file itself makes the loader look for, beyond the libraries Windows
        # never takes from elsewhere: those are the program's to answer for, at its start too.
        program = ProgramFile(Path(cls.folder.program).read_bytes())
        always_the_systems = {name.removesuffix(".dll") for name in KNOWN_LIBRARIES | {COMMON_CONTROLS}}
        cls.own_imports = {name.lower().removesuffix(".dll") for name in program.imports()} - always_the_systems
        # Wine's relay trace for the one call that marks the program's first act, and no other.
        cls.prefix.set_value(r"HKCU\Software\Wine\Debug", "RelayInclude", FIRST_ACT_CALL)

    def plant(self, name):
        """The planted library beside the program and in a folder to start it from; the folder and
        where the markers go."""
        here = Path(tempfile.mkdtemp(prefix="kinolo-planted-"))
        (here / "current").mkdir()
        (here / "markers").mkdir()
        for folder in (Path(self.folder.path), here / "current"):
            shutil.copy(PLANTED, folder / f"{name}.dll")
        self.addCleanup(shutil.rmtree, here, ignore_errors=True)
        self.addCleanup((Path(self.folder.path) / f"{name}.dll").unlink)
        return here / "current", here / "markers"

    def overrides(self, name):
        own = self.program_env.get("KINOLO_WINE_DLL_OVERRIDES")
        return ";".join(filter(None, [own, f"{name}=n,b"]))

    def play_with_planted(self, name):
        """Plays a film with the library planted; the markers' lines, where each load stood against
        the program's first act, and the run."""
        current, markers = self.plant(name)
        run = self.start("quadrants.avi", cwd=current, extra_env={
            "KINOLO_WINE_DLL_OVERRIDES": self.overrides(name), "WINEDEBUG": WINE_TRACE,
            "KINOLO_PLANTED_MARKERS": windows_path(markers)})
        missed = self.shown_or_missed(run)
        self.x.key("Escape")
        status = run.wait_exit(10)
        loads = [marker.read_text(errors="replace") for marker in markers.iterdir()]
        trace = run.output().splitlines()
        first_act = next((i for i, line in enumerate(trace) if FIRST_ACT in line), None)
        planted_loads = [i for i, line in enumerate(trace)
                         if 'Loaded L"' in line and f"\\\\{name}.dll".lower() in line.lower() and ": native" in line]
        return loads, first_act, planted_loads, missed, status, run

    def shown_or_missed(self, run):
        """None once the film fills the screen; else what it never filled, as soon as the program
        has gone (a planted library of its start may end it at once) or after 20 s."""
        deadline = time.monotonic() + 20
        while True:
            missed = self.corner_never_filled(timeout_ms=500)
            if missed is None or not run.running() or time.monotonic() > deadline:
                return missed

    def assert_played(self, name, missed, status, run):
        output = "\n".join(line for line in run.output().splitlines() if "kinolo." in line)
        self.assertIsNone(missed, f"{name}: the film did not fill the screen\n{output}")
        self.assertIn(status, (0, WINE_FAULT_AT_THE_END) if WINE_MAJOR_VERSION < 10 else (0,),
                      f"{name}: exit status {status}\n{output}")
        if status == WINE_FAULT_AT_THE_END:
            self.assertIn(END_LINE, run.output(), f"{name}: Wine faulted before the program's end\n{output}")
            print(f"windows_library_test: {name}: the program ended, then Wine {WINE_MAJOR_VERSION} faulted in its own"
                  " end of the process", file=sys.stderr)

    def test_no_library_planted_beside_the_program_or_in_the_current_folder_is_loaded(self):
        wines = []
        for name in self.names:
            with self.subTest(library=name):
                loads, first_act, planted_loads, missed, status, run = self.play_with_planted(name)
                if not loads and not planted_loads:
                    self.assert_played(name, missed, status, run)
                    continue
                self.assertNotIn(name, self.own_imports, f"{name}.dll, which the program file imports, was loaded"
                                 f" from beside it: {loads}")
                # A program that never came to its first act (a planted library of its start had
                # none of the real one's functions) cannot have shown the film.
                if first_act is None:
                    self.assertIsNotNone(missed, f"{name}: the film played, but Wine's trace shows no first act")
                after = [i for i in planted_loads if first_act is not None and i > first_act]
                self.assertEqual(after, [], f"{name}.dll was loaded after the program's first act: {loads}")
                self.assertTrue(planted_loads, f"{name}.dll left markers that Wine's trace does not show: {loads}")
                wines.append(name)
                when = "by Wine's own libraries as they started" if loads and all(
                    load.startswith("later ") for load in loads) else "as a library of the process's start"
                print(f"windows_library_test: {name}.dll: Wine {WINE_MAJOR_VERSION} loaded it from the program's"
                      f" folder {when}, before the program's first instruction; Windows takes its known"
                      " libraries, and for a program whose load configuration asks so the libraries its"
                      " imports need, from the system's folder", file=sys.stderr)
        print(f"windows_library_test: {len(self.names)} names planted; Wine's own start loaded"
              f" {len(wines)} of them from the program's folder: {', '.join(wines) or 'none'}", file=sys.stderr)


class PlantedLibrariesInAStockPrefix(PlantedLibraries):
    """Media Foundation's names, in a prefix as Wine makes it, where the film opens through Media
    Foundation's player (Wine 8's draws no picture in a virtual X server, and Wine 10's keeps the
    film's proportions: there the window is read, not the film)."""

    names = [name for name in LOADED if name.startswith("mf")]
    stock_prefix = True
    desktop = (("openbox", "--sm-disable"),)
    program_env = {"KINOLO_DETAILS": "1"}

    def shown_or_missed(self, run):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and run.running():
            if any(window.class_name == "KinoloForm" for window in self.prefix.windows()):
                time.sleep(1)
                return None
            time.sleep(0.2)
        return "the film window"


if __name__ == "__main__":
    unittest.main()
