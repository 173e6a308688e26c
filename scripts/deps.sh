#!/usr/bin/env bash
# Makes sure the Debian packages that the build and the tests need are here.
# As root it installs what is missing with apt-get; otherwise it names what is
# missing and fails.
#   deps.sh          everything: both builds, every test and the packages
#   deps.sh build    only what building the Linux program needs
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsystemd-dev libgtest-dev)
if [ "${1:-all}" != build ]; then
  packages+=(
    libgmock-dev googletest libbenchmark-dev
    python3 python3-dbusmock dbus unicode-data tmux time tzdata
    g++-mingw-w64-x86-64-posix wine wine64 icoutils
    clang libclang-rt-14-dev
    dpkg-dev file lintian man-db groff-base zsh fish python3-yaml
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "error: missing packages: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) or run this command as root." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
