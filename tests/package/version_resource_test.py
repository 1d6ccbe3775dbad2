#!/usr/bin/env python3
"""Reads the version record, the icon and the manifest back: from the resource script compiled with
windres, or from the built program file itself.
    version_resource_test.py WINDRES RC_FILE
    version_resource_test.py --exe kinolo.exe"""
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from pe import RESOURCE_ENTRY, ProgramFile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def read_id(data, offset):
    if struct.unpack_from("<H", data, offset)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def resources(data):
    """(type, name, language, bytes) of each resource in a .res file."""
    offset, found = 0, []
    while offset + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, offset)
        kind, at = read_id(data, offset + 8)
        name, at = read_id(data, at)
        at = (at + 3) & ~3
        _, _, language, _, _ = struct.unpack_from("<IHHII", data, at)
        body = data[offset + header: offset + header + size]
        if size:
            found.append((kind, name, language, body))
        offset = (offset + header + size + 3) & ~3
    return found


def program_resources(data):
    """(type, name, language, bytes) of each resource in a 64-bit Windows program file."""
    program = ProgramFile(data)
    base = program.offset_of(program.directory(RESOURCE_ENTRY)[0])
    offset_of = program.offset_of

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", data, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                name = data[start:start + 2 * length].decode("utf-16-le")
            yield name, target

    found = []
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found.append((kind, name, language, data[offset_of(rva):offset_of(rva) + size]))
    return found


def block(data, offset=0):
    """One node of a version record: key, value, children."""
    length, value_length, text = struct.unpack_from("<HHH", data, offset)
    end = offset + 6
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    key = data[offset + 6:end].decode("utf-16-le")
    at = (end + 2 + 3) & ~3
    if text:
        value = data[at:at + value_length * 2].decode("utf-16-le").rstrip("\0")
        at += value_length * 2
    else:
        value = data[at:at + value_length]
        at += value_length
    at = (at + 3) & ~3
    children = []
    while at < offset + length:
        child, next_at = block(data, at)
        children.append(child)
        at = (next_at + 3) & ~3
    return (key, value, children), offset + length


class WindowsResource(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if sys.argv[1] == "--exe":
            cls.resources = program_resources(Path(sys.argv[2]).read_bytes())
            return
        windres, script = sys.argv[1], sys.argv[2]
        out = Path(tempfile.mkdtemp()) / "kinolo.res"
        subprocess.run([windres, "--preprocessor=cpp", "-i", script, "-O", "res", "-o", str(out)], check=True)
        cls.resources = resources(out.read_bytes())

    def version_record(self):
        records = [body for kind, _, _, body in self.resources if kind == RT_VERSION]
        self.assertEqual(len(records), 1)
        return block(records[0])[0]

    def test_fixed_versions_are_1_0_1_18(self):
        key, fixed, _ = self.version_record()
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        for ms, ls in [(file_ms, file_ls), (product_ms, product_ls)]:
            self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), (1, 0, 1, 18))

    def test_texts_are_dutch_in_code_page_1252(self):
        _, _, children = self.version_record()
        strings = dict((c[0], c) for c in children)["StringFileInfo"][2]
        self.assertEqual([table[0] for table in strings], ["041304E4"])
        texts = {key: value for key, value, _ in strings[0][2]}
        self.assertEqual(texts["FileVersion"], "1.0.1.18")
        self.assertEqual(texts["ProductVersion"], "1.0.0.0")
        self.assertEqual(texts["FileDescription"], "educatief programma")
        for key in ("LegalCopyright", "OriginalFilename", "ProductName", "Comments"):
            self.assertEqual(texts.get(key, ""), "", key)
        translation = dict((c[0], c) for c in children)["VarFileInfo"][2][0]
        self.assertEqual(translation[0], "Translation")
        self.assertEqual(struct.unpack("<HH", translation[1]), (0x0413, 1252))

    def test_the_icon_is_MAINICON_one_32_by_32_image_of_256_colours(self):
        groups = [(name, body) for kind, name, _, body in self.resources if kind == RT_GROUP_ICON]
        self.assertEqual([name for name, _ in groups], ["MAINICON"])
        _, _, count = struct.unpack_from("<HHH", groups[0][1])
        self.assertEqual(count, 1)
        width, height, colours, _, _, bits, _, _ = struct.unpack_from("<BBBBHHIH", groups[0][1], 6)
        self.assertEqual((width, height, bits), (32, 32, 8))
        self.assertEqual(len([1 for kind, *_ in self.resources if kind == RT_ICON]), 1)

    def test_the_manifest_declares_real_pixels_and_the_current_common_controls(self):
        manifests = [body for kind, name, _, body in self.resources if kind == RT_MANIFEST and name == 1]
        self.assertEqual(len(manifests), 1)
        manifest = manifests[0].decode("utf-8")
        self.assertIn("<dpiAware", manifest)
        self.assertIn("PerMonitorV2", manifest)
        self.assertIn("Microsoft.Windows.Common-Controls", manifest)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
