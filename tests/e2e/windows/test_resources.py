"""The resources of nocto.exe, read with wrestool and icotool (icoutils): the
icon group APPICON with its five sizes and the version block."""

import os
import struct
import subprocess
import tempfile
import unittest

from wine_harness import NOCTO_BIN, require_tool


def wrestool(*args):
    return subprocess.run(["wrestool"] + list(args), check=True, capture_output=True).stdout


class Resources(unittest.TestCase):
    def setUp(self):
        require_tool(self, "wrestool")
        require_tool(self, "icotool")

    def test_listing_names_the_icon_group_and_the_version(self):
        listing = wrestool("-l", NOCTO_BIN).decode()
        self.assertIn("--type=14 --name='APPICON'", listing)
        self.assertEqual(listing.count("[type=icon "), 5, listing)
        self.assertEqual(listing.count("[type=version "), 1, listing)

    def test_icon_has_the_five_sizes(self):
        with tempfile.TemporaryDirectory() as tmp:
            ico = os.path.join(tmp, "appicon.ico")
            with open(ico, "wb") as f:
                f.write(wrestool("-x", "--type=14", "--name=APPICON", NOCTO_BIN))
            listing = subprocess.run(["icotool", "-l", ico], check=True,
                                     capture_output=True).stdout.decode()
        sizes = sorted(int(part.split("=")[1]) for part in listing.split()
                       if part.startswith("--width="))
        self.assertEqual(sizes, [16, 24, 32, 48, 128])

    def test_version_block(self):
        # The version of project(), which CTest passes on.
        major, minor, patch = (int(part) for part in os.environ["NOCTO_VERSION"].split("."))
        block = wrestool("-x", "--raw", "--type=16", NOCTO_BIN)
        # VS_FIXEDFILEINFO: signature, structure version, then file and
        # product version, each as two 32-bit halves (major.minor, build.rev).
        fixed = block.index(struct.pack("<I", 0xFEEF04BD))
        _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", block, fixed)
        self.assertEqual((file_ms, file_ls), (major << 16 | minor, patch << 16))
        self.assertEqual((product_ms, product_ls), (major << 16 | minor, patch << 16))
        version = f"{major}.{minor}.{patch}.0"
        for key, value in [
            ("FileDescription", "Power management countdown utility"),
            ("FileVersion", version),
            ("ProductName", "Nocto"),
            ("ProductVersion", version),
            ("OriginalFilename", "nocto.exe"),
            ("LegalCopyright", "Copyright (c) 2026 the Nocto authors"),
        ]:
            with self.subTest(key=key):
                # A String entry: its key, NUL, padding to 32 bits, the value.
                key_at = block.index(key.encode("utf-16-le") + b"\0\0")
                value_at = key_at + len(key) * 2 + 2
                value_at += (-value_at) % 4
                end = block.index(b"\0\0", value_at)
                end += (end - value_at) % 2
                self.assertEqual(block[value_at:end].decode("utf-16-le"), value)


if __name__ == "__main__":
    unittest.main()
