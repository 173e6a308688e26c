#!/bin/sh
# Sets up and tears down the throwaway Wine prefix of a test run.
#   wine-prefix.sh start PREFIX   new prefix, with one persistent wineserver
#   wine-prefix.sh stop PREFIX    stops that wineserver and removes the prefix
# Starting a Wine process costs about a second when it has to start its own
# wineserver, and a few tens of milliseconds when one is already running, so
# the whole test run shares one.
set -eu
action=$1
prefix=$2
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

case "$action" in
  start)
    if [ -d "$prefix" ]; then
      wineserver -k 2>/dev/null || true
      rm -rf "$prefix"
    fi
    mkdir -p "$prefix"
    # The server and the services that wineboot starts outlive this script:
    # they must not hold on to its output, or the test runner would wait for
    # them. (wineboot also complains about the missing 32-bit side, which
    # does not matter here.)
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    test -d "$prefix/drive_c/windows"
    ;;
  stop)
    if [ -d "$prefix" ]; then
      wineserver -k 2>/dev/null || true
      rm -rf "$prefix"
    fi
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
