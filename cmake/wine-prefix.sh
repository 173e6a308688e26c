#!/bin/sh
# Sets up and tears down the throwaway Wine prefix of a test run.
#   wine-prefix.sh start PREFIX [KEEPER]
#                                 new prefix, with one persistent wineserver,
#                                 and KEEPER (nocto_desktop_keeper.exe)
#                                 running in it until the prefix is stopped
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
    # Wine's desktop ends a few seconds after the prefix's last program, and
    # the console that starts it again answers nothing else for seconds: a
    # program that stays keeps it up for the whole run.
    if [ $# -ge 3 ]; then
      ready="$prefix/desktop-ready"
      wine "$3" </dev/null >"$ready" 2>/dev/null &
      tries=0
      until grep -q ready "$ready" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ]; then
          echo "wine-prefix.sh: the desktop did not come up" >&2
          exit 1
        fi
        sleep 0.1
      done
    fi
    ;;
  stop)
    if [ -d "$prefix" ]; then
      wineserver -k 2>/dev/null || true
      rm -rf "$prefix"
    fi
    ;;
  *)
    echo "usage: $0 start PREFIX [KEEPER] | stop PREFIX" >&2
    exit 2
    ;;
esac
