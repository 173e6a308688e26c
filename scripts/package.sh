#!/usr/bin/env bash
# Builds the release files into dist/:
#   nocto_<version>_amd64.deb     Debian and Ubuntu package (Linux build)
#   nocto-<version>-win64.zip     nocto.exe, LICENSE and README (Windows build)
#   winget/, scoop/               manifests for the zip
#   SHA256SUMS                    of the .deb and the zip
# Release builds without tests, in build/package-linux and
# build/package-windows. Extra arguments go to both configure steps, e.g.
#   scripts/package.sh -DNOCTO_DOWNLOAD_URL_BASE='https://example.org/nocto/v{version}'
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
