#!/usr/bin/env python3
"""Enters a 64-bit Windows program's load configuration (its symbol _load_config_used) in the
program file's header, which Windows reads it from: Debian 12's GNU ld defines the symbol but
leaves the header's entry empty. Where the linker made the entry itself, it is only checked.
    pe-load-configuration.py PROGRAM.exe NM"""
import struct
import subprocess
import sys

LOAD_CONFIG_ENTRY = 10
SYMBOL = "_load_config_used"


def fail(message):
    sys.exit(f"pe-load-configuration: {message}")


def main(program, nm):
    data = bytearray(open(program, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail(f"{program} is not a Windows program file")
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        fail(f"{program} is not a 64-bit program file")
    image_base = struct.unpack_from("<Q", data, optional + 24)[0]
    entry = optional + 112 + 8 * LOAD_CONFIG_ENTRY
    table = optional + optional_size
    mapping = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset_of(rva):
        for virtual_size, address, raw_size, raw in mapping:
            if address <= rva < address + min(virtual_size, raw_size):
                return raw + rva - address
        fail(f"address {rva:#x} is in no section's data")

    symbols = subprocess.run([nm, program], capture_output=True, text=True, check=True).stdout
    found = [int(line.split()[0], 16) for line in symbols.splitlines() if line.split()[-1:] == [SYMBOL]]
    if len(found) != 1:
        fail(f"{program} defines {SYMBOL} {len(found)} times")
    rva = found[0] - image_base
    size = struct.unpack_from("<I", data, offset_of(rva))[0]
    present = struct.unpack_from("<II", data, entry)
    if present != (0, 0):
        if present[0] != rva:
            fail(f"the header's load configuration at {present[0]:#x} is not {SYMBOL} at {rva:#x}")
        return
    struct.pack_into("<II", data, entry, rva, size)
    # The checksum is only checked for drivers; kept true where the linker wrote one.
    checksum_at = optional + 64
    if struct.unpack_from("<I", data, checksum_at)[0] != 0:
        struct.pack_into("<I", data, checksum_at, 0)
        total = 0
        for (word,) in struct.iter_unpack("<H", data + b"\0" * (len(data) % 2)):
            total = (total & 0xFFFF) + word + (total >> 16)
        total = (total & 0xFFFF) + (total >> 16)
        struct.pack_into("<I", data, checksum_at, (total & 0xFFFF) + len(data))
    with open(program, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
