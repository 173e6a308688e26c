"""The PE header of nocto.exe: the Windows version it asks for, read from the
optional header (PE32+) with nothing but the file's bytes."""

import struct
import unittest

from wine_harness import NOCTO_BIN

IMAGE_SUBSYSTEM_WINDOWS_CUI = 3
PE32_PLUS = 0x20B


def optional_header():
    with open(NOCTO_BIN, "rb") as f:
        data = f.read(4096)
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise AssertionError("no PE signature")
    # The signature, then the 20-byte file header.
    return data, pe_offset + 4 + 20


class PeHeader(unittest.TestCase):
    def test_asks_for_windows_8(self):
        data, at = optional_header()
        (magic,) = struct.unpack_from("<H", data, at)
        self.assertEqual(magic, PE32_PLUS)
        os_version = struct.unpack_from("<HH", data, at + 40)
        subsystem_version = struct.unpack_from("<HH", data, at + 48)
        (subsystem,) = struct.unpack_from("<H", data, at + 68)
        # Windows 8 is 6.2: an older Windows refuses to start the file.
        self.assertEqual(subsystem_version, (6, 2))
        self.assertEqual(os_version, (6, 2))
        self.assertEqual(subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI)


if __name__ == "__main__":
    unittest.main()
