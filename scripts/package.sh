#!/usr/bin/env bash
# Builds the release files into dist/:
#   nocto_<version>_amd64.deb     Debian and Ubuntu package (Linux build)
#   nocto-<version>-win64.zip     nocto.exe, LICENSE and README (Windows build)
#   winget/, scoop/               manifests for the zip
#   SHA256SUMS                    of the .deb and the zip
# Builds without tests (Linux: Release, Windows: MinSizeRel), in
# build/package-linux and build/package-windows. Extra arguments go to both
# configure steps, e.g.
#   scripts/package.sh -DNOCTO_DOWNLOAD_URL_BASE='https://nocto.example/v{version}' \
#     -DNOCTO_HOMEPAGE_URL=https://nocto.example/ -DNOCTO_MAINTAINER='Name <address>'
# It warns when a placeholder address (example.invalid, example.org) is still
# in what it built.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

rm -rf dist
mkdir -p dist

cmake --preset linux -B build/package-linux \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@"
cmake --build build/package-linux
rm -rf build/package-linux/dist
cpack -G DEB --config build/package-linux/CPackConfig.cmake -B build/package-linux/dist
cp build/package-linux/dist/*.deb dist/
lintian --fail-on error dist/*.deb

cmake --preset windows -B build/package-windows \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF "$@"
cmake --build build/package-windows
rm -rf build/package-windows/dist
cpack -G ZIP --config build/package-windows/CPackConfig.cmake -B build/package-windows/dist
cp build/package-windows/dist/*.zip dist/
cp -r build/package-windows/dist/winget build/package-windows/dist/scoop dist/

(cd dist && sha256sum -- *.deb *.zip > SHA256SUMS)
ls -l dist

# The defaults of NOCTO_DOWNLOAD_URL_BASE, NOCTO_HOMEPAGE_URL and
# NOCTO_MAINTAINER are placeholders: fine for a test, wrong in a release.
placeholders='example\.invalid|example\.org'
unpacked="$(mktemp -d)"
dpkg-deb -x dist/*.deb "$unpacked"
found="$(
  {
    dpkg-deb -f dist/*.deb
    cat "$unpacked"/usr/share/doc/*/copyright
    cat dist/winget/* dist/scoop/*
  } | grep -oE "[^[:space:]\"'<>]*($placeholders)[^[:space:]\"'<>]*" | sort -u || true
)"
rm -rf "$unpacked"
if [ -n "$found" ]; then
  {
    echo
    echo "################################################################"
    echo "WARNING: these packages name placeholder addresses:"
    printf '    %s\n' $found
    echo "Set NOCTO_DOWNLOAD_URL_BASE, NOCTO_HOMEPAGE_URL and NOCTO_MAINTAINER,"
    echo "for example: scripts/package.sh -DNOCTO_HOMEPAGE_URL=https://..."
    echo "Do not publish these files."
    echo "################################################################"
  } >&2
fi
