#!/usr/bin/env bash
# Makes sure the Debian packages that the build and the tests need are here.
# As root it installs what is missing with apt-get; otherwise it names what is
# missing and fails.
#   deps.sh          everything: both builds, every test and the packages
#   deps.sh build    only what building the Linux program needs
set -euo pipefail

packages=(cmake ninja-build g++)
if [ "${1:-all}" != build ]; then
  packages+=(
    libgtest-dev libgmock-dev googletest
    python3 python3-dbusmock dbus unicode-data tmux time tzdata
    g++-mingw-w64-x86-64-posix wine wine64 icoutils
    clang libclang-rt-14-dev clang-format clang-tidy
    dpkg-dev file lintian man-db groff-base zsh fish bash-completion python3-yaml procps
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

# Another apt (unattended upgrades, a second shell) may hold the package
# locks. dpkg's lock is waited for by apt itself; the lock of the package
# lists is not, so a refusal that names a lock is tried again. Either way the
# wait ends after five minutes.
lock_wait=300
deadline=$((SECONDS + lock_wait))
apt_get() {
  local log status
  log="$(mktemp)"
  while :; do
    status=0
    apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$log" || status=$?
    cat "$log" >&2
    if [ "$status" -eq 0 ] || ! grep -q 'lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return "$status"
    fi
    echo "Waiting for another apt to release its lock..." >&2
    sleep 5
  done
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
