"""The resources of nocto.exe, read with wrestool and icotool (icoutils): the
icon group APPICON with its five sizes, the application manifest and the
version block."""

import os
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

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
        # One manifest, RT_MANIFEST (24) with id 1, the one the loader reads.
        self.assertEqual(listing.count("--type=24 "), 1, listing)
        self.assertIn("--type=24 --name=1 ", listing)

    def test_manifest_declares_the_supported_windows_and_as_invoker(self):
        manifest = ET.fromstring(wrestool("-x", "--raw", "--type=24", "--name=1", NOCTO_BIN))
        asm_v1 = "{urn:schemas-microsoft-com:asm.v1}"
        asm_v3 = "{urn:schemas-microsoft-com:asm.v3}"
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        self.assertEqual(manifest.tag, asm_v1 + "assembly")
        supported = [os_.get("Id") for os_ in manifest.iter(compatibility + "supportedOS")]
        self.assertEqual(supported, [
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
        ])
        levels = [(level.get("level"), level.get("uiAccess"))
                  for level in manifest.iter(asm_v3 + "requestedExecutionLevel")]
        self.assertEqual(levels, [("asInvoker", "false")])
        # Nothing else is declared: no DPI awareness, long paths or code page.
        settings = [element.tag for element in manifest.iter()
                    if element.tag.endswith("}windowsSettings") or
                    element.tag.endswith("}dependency")]
        self.assertEqual(settings, [])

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
            ("CompanyName", "The Nocto authors"),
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
