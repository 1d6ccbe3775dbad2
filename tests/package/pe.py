"""Reads a 64-bit Windows program file as Windows' loader does: its header's directories, the
libraries it imports, its load configuration."""
import struct

RESOURCE_ENTRY, LOAD_CONFIG_ENTRY, IMPORT_ENTRY = 2, 10, 1
# Where DependentLoadFlags lies in a 64-bit load configuration.
DEPENDENT_LOAD_FLAGS_AT = 0x4E


class ProgramFile:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a Windows program file"
        sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
        self.optional = pe + 24
        assert struct.unpack_from("<H", data, self.optional)[0] == 0x20B, "not a 64-bit program file"
        table = self.optional + optional_size
        self.sections = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset_of(self, rva):
        for virtual_size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError(f"address {rva:#x} is in no section")

    def directory(self, entry):
        """(address, size) of one of the header's directories; (0, 0) where there is none."""
        return struct.unpack_from("<II", self.data, self.optional + 112 + 8 * entry)

    @property
    def dll_characteristics(self):
        return struct.unpack_from("<H", self.data, self.optional + 70)[0]

    def text_at(self, rva):
        start = self.offset_of(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """The names of the libraries the loader maps before the program's first instruction."""
        rva, _ = self.directory(IMPORT_ENTRY)
        names, at = [], self.offset_of(rva)
        while True:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if descriptor == (0, 0, 0, 0, 0):
                return names
            names.append(self.text_at(descriptor[3]))
            at += 20

    def dependent_load_flags(self):
        """The load configuration's DependentLoadFlags, as Windows reads it; None without one."""
        rva, _ = self.directory(LOAD_CONFIG_ENTRY)
        if rva == 0:
            return None
        at = self.offset_of(rva)
        size = struct.unpack_from("<I", self.data, at)[0]
        if size < DEPENDENT_LOAD_FLAGS_AT + 2:
            return None
        return struct.unpack_from("<H", self.data, at + DEPENDENT_LOAD_FLAGS_AT)[0]
