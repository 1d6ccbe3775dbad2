#!/usr/bin/env python3
"""The Windows program file as Windows' loader and a school's IT see it: which libraries it makes
the loader look for, where their own libraries come from, its hardening, and the licence and
notices in the packages that carry it.
    windows_program_test.py PROGRAM.exe PACKAGE.zip PACKAGE.msi"""
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

from pe import ProgramFile

# Windows 10's and 11's known libraries (HKLM\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs): mapped from the system's folder whatever lies beside a program. Any other
# import is looked for in the program's folder first.
KNOWN_LIBRARIES = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}
# Taken from the side-by-side store in the version that the program's manifest names.
COMMON_CONTROLS = "comctl32.dll"
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT = 0x20, 0x40, 0x100
# What GCC's stack protector says as it ends a program whose stack was overwritten.
STACK_PROTECTOR_MESSAGE = b"*** stack smashing detected ***"
GUIDE = "Kinolo-gebruiken.txt"
BESIDE_THE_PROGRAM = {"LICENSE.txt", "THIRD-PARTY-NOTICES.txt", GUIDE}


class WindowsProgramFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = Path(PROGRAM).read_bytes()
        cls.program = ProgramFile(cls.data)

    def test_it_imports_only_known_libraries_and_the_common_controls(self):
        imports = {name.lower() for name in self.program.imports()}
        self.assertEqual(imports - KNOWN_LIBRARIES - {COMMON_CONTROLS}, set())
        self.assertIn("kernel32.dll", imports)

    def test_the_libraries_its_imports_load_come_from_the_system_folder(self):
        self.assertEqual(self.program.dependent_load_flags(), LOAD_LIBRARY_SEARCH_SYSTEM32)

    def test_it_has_aslr_with_high_entropy_and_dep(self):
        wanted = HIGH_ENTROPY_VA | DYNAMIC_BASE | NX_COMPAT
        self.assertEqual(self.program.dll_characteristics & wanted, wanted, hex(self.program.dll_characteristics))

    def test_the_stack_protector_is_linked_in(self):
        self.assertTrue(STACK_PROTECTOR_MESSAGE in self.data, "no __stack_chk_fail in the program file")


class WindowsPackages(unittest.TestCase):
    def test_the_zip_and_the_msi_carry_the_licence_the_notices_and_the_dutch_guide_beside_the_program(self):
        with zipfile.ZipFile(ZIP) as archive:
            in_zip = {Path(name).name for name in archive.namelist()}
        listing = subprocess.run(["msiextract", "-l", MSI], capture_output=True, text=True, check=True).stdout
        in_msi = {Path(line.strip().replace("\\", "/")).name for line in listing.splitlines() if line.strip()}
        for package, names in (("zip", in_zip), ("msi", in_msi)):
            with self.subTest(package=package):
                self.assertLessEqual(BESIDE_THE_PROGRAM | {"kinolo.exe"}, names)

    def test_the_dutch_guide_is_the_one_in_the_sources_with_windows_line_ends(self):
        source = (Path(__file__).resolve().parents[2] / "docs" / "nl" / GUIDE).read_bytes()
        with zipfile.ZipFile(ZIP) as archive:
            in_zip = archive.read(next(name for name in archive.namelist() if Path(name).name == GUIDE))
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["msiextract", "-C", folder, MSI], capture_output=True, check=True)
            in_msi = next(Path(folder).rglob(GUIDE)).read_bytes()
        for package, text in (("zip", in_zip), ("msi", in_msi)):
            with self.subTest(package=package):
                self.assertEqual(text, source.replace(b"\n", b"\r\n"))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    PROGRAM, ZIP, MSI = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
