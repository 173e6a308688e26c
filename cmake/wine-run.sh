#!/bin/sh
# Runs a Windows program under Wine, in the prefix named by NOCTO_WINEPREFIX
# (CTest points it at a throwaway prefix in the build directory), never in the
# user's own ~/.wine. No display is used: Wine's console programs need none.
set -eu
: "${NOCTO_WINEPREFIX:=${TMPDIR:-/tmp}/nocto-wineprefix-$(id -u)}"
export WINEPREFIX="$NOCTO_WINEPREFIX"
# Quiet Wine's own diagnostics (unless a test asks for some channels with
# NOCTO_WINEDEBUG), keep it from offering to install Mono and Gecko into the
# prefix, and from adding menu entries to the desktop.
export WINEDEBUG="${NOCTO_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
