"""The Windows zip made by cpack -G ZIP from the cross build tree: its
contents, nocto.exe run from the unpacked zip under Wine, and the winget and
scoop manifests made for it."""

import hashlib
import json
import os
import re
import subprocess
import tempfile
import unittest
import zipfile

from package_harness import BUILD_DIR, VERSION, check_setup, cpack

WINE_RUN = os.environ.get("NOCTO_WINE_RUN", "")
ZIP_NAME = f"nocto-{VERSION}-win64.zip"


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        check_setup()
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "out")
        cls.zip = cpack("ZIP", cls.out)
        with open(cls.zip, "rb") as f:
            cls.sha256 = hashlib.sha256(f.read()).hexdigest()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_file_name(self):
        self.assertEqual(os.path.basename(self.zip), ZIP_NAME)

    def test_three_files_at_the_root(self):
        with zipfile.ZipFile(self.zip) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE", "README.md", "nocto.exe"])

    def test_unpacked_exe_prints_help_under_wine(self):
        if not WINE_RUN:
            raise RuntimeError("NOCTO_WINE_RUN must be set (run through ctest)")
        unpacked = os.path.join(self.tmp.name, "unpacked")
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(unpacked)
        result = subprocess.run([WINE_RUN, os.path.join(unpacked, "nocto.exe"), "--help"],
                                capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Usage: nocto.exe [OPTIONS] --time <TIME> --action <ACTION>", result.stdout)

    def read_winget(self, name):
        import yaml  # python3-yaml
        with open(os.path.join(self.out, "winget", name), encoding="utf-8") as f:
            return yaml.safe_load(f)

    def test_winget_manifests(self):
        version = self.read_winget("Nocto.Nocto.yaml")
        installer = self.read_winget("Nocto.Nocto.installer.yaml")
        locale = self.read_winget("Nocto.Nocto.locale.en-US.yaml")
        for manifest, kind in [(version, "version"), (installer, "installer"),
                               (locale, "defaultLocale")]:
            with self.subTest(kind=kind):
                self.assertEqual(manifest["PackageIdentifier"], "Nocto.Nocto")
                self.assertEqual(str(manifest["PackageVersion"]), VERSION)
                self.assertEqual(manifest["ManifestType"], kind)
                self.assertEqual(manifest["ManifestVersion"], "1.10.0")
        self.assertEqual(version["DefaultLocale"], locale["PackageLocale"])

        self.assertEqual(installer["InstallerType"], "zip")
        self.assertEqual(installer["NestedInstallerType"], "portable")
        self.assertEqual(installer["NestedInstallerFiles"],
                         [{"RelativeFilePath": "nocto.exe", "PortableCommandAlias": "nocto"}])
        self.assertEqual(installer["MinimumOSVersion"], "6.2.9200.0")
        [entry] = installer["Installers"]
        self.assertEqual(entry["Architecture"], "x64")
        self.assertTrue(entry["InstallerUrl"].endswith("/" + ZIP_NAME), entry["InstallerUrl"])
        self.assertEqual(entry["InstallerSha256"], self.sha256.upper())

        self.assertEqual(locale["License"], "MIT")
        self.assertTrue(locale["ShortDescription"])
        self.assertEqual(locale["PackageName"], "Nocto")

    def test_scoop_manifest(self):
        with open(os.path.join(self.out, "scoop", "nocto.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertEqual(manifest["version"], VERSION)
        self.assertEqual(manifest["license"], "MIT")
        self.assertTrue(manifest["description"])
        self.assertTrue(manifest["homepage"].startswith("https://"), manifest["homepage"])
        self.assertEqual(manifest["architecture"]["64bit"]["hash"], self.sha256)
        self.assertTrue(manifest["architecture"]["64bit"]["url"].endswith("/" + ZIP_NAME))
        self.assertEqual(manifest["bin"], "nocto.exe")
        # checkver finds the newest version in the zip names on the home page.
        checkver = manifest["checkver"]
        self.assertEqual(checkver["url"], manifest["homepage"])
        self.assertEqual(re.search(checkver["regex"], f'<a href="{ZIP_NAME}">').group(1),
                         VERSION)

    def test_both_manifests_download_from_the_configured_url_base(self):
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
            [base] = [line.split("=", 1)[1].strip() for line in f
                      if line.startswith("NOCTO_DOWNLOAD_URL_BASE:")]
        expected = base.replace("{version}", VERSION).rstrip("/") + "/" + ZIP_NAME
        installer = self.read_winget("Nocto.Nocto.installer.yaml")
        with open(os.path.join(self.out, "scoop", "nocto.json"), encoding="utf-8") as f:
            scoop = json.load(f)
        self.assertEqual(installer["Installers"][0]["InstallerUrl"], expected)
        self.assertEqual(scoop["architecture"]["64bit"]["url"], expected)
        # autoupdate: the same address with scoop's $version for the version,
        # and the hash from the SHA256SUMS beside the zip.
        later = scoop["autoupdate"]["architecture"]["64bit"]
        self.assertEqual(later["url"].replace("$version", VERSION), expected)
        self.assertNotIn(VERSION, later["url"])
        self.assertEqual(later["hash"], {"url": "$baseurl/SHA256SUMS"})


if __name__ == "__main__":
    unittest.main()
