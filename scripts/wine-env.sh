# Sourced by the Windows scripts: runs Windows programs headless under Wine in a private
# prefix, with the MinGW-w64 runtime (and Qt, when QT_WIN is set) on the DLL path.
#
# Environment:
#   VERIFAX_CACHE   cache folder (default ${XDG_CACHE_HOME:-~/.cache}/verifax); the Wine
#                   prefix lives there (wineprefix/)
export WINEPREFIX=${WINEPREFIX:-${VERIFAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/verifax}/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers on first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Under the C locale Wine turns non-ASCII command-line arguments into garbage.
export LC_ALL=C.UTF-8
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
mingw_dlls="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
WINEPATH="$(readlink -f "$mingw_dlls");/usr/x86_64-w64-mingw32/lib"
if [[ -n ${QT_WIN:-} ]]; then
  WINEPATH="$WINEPATH;$QT_WIN/bin"
  export QT_PLUGIN_PATH="$QT_WIN/plugins"
fi
export WINEPATH

# Creates the prefix once; later calls return at once.
wine_ready() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    "$WINE" wineboot -i >/dev/null 2>&1
  fi
  "$WINE" wineboot -u >/dev/null 2>&1 || true
}

# Keeps one wineserver for the prefix until wine_server_stop. Without it every program
# that finds no server starts one, which ends three seconds after its last program has;
# a program that reaches it just as it ends dies at once ("wine client error:0: recvmsg:
# Connection reset by peer"), and CTest starts hundreds, several at a time. (While it
# runs, "wineserver -w" would wait for ever: keep it to the test run.)
#
# Every Wine program inherits the standard error of the program that starts it, whatever
# it is told. A program that a test starts and that outlives the test keeps the test's
# output open, and CTest (or gtest_discover_tests' listing, which runs when CTest starts)
# waits for that output to end until its timeout, long after the test had passed and its
# process had ended. Two kinds of such programs start on demand:
# - the prefix's own processes (services.exe, winedevice.exe, plugplay.exe, svchost.exe,
#   rpcss.exe), started by the first program of a server and, under a persistent server,
#   living as long as it: wineboot starts them here;
# - the desktop (explorer.exe /desktop), started by the first program that needs a window
#   (every Qt test, offscreen ones too) and living while any program uses it, which with
#   tests running side by side can be the whole run: Notepad, started here with nothing
#   of CTest's to inherit, opens a window and so starts the desktop and keeps it in use
#   until the server ends. The desktop belongs to the display the tests use: call this
#   under xvfb-run, as scripts/wine-session.sh does.
wine_server_start() {
  if ! "$WINESERVER" -p 2>/dev/null; then
    # A server is there already: wineboot's, about to end, or one a killed run left.
    timeout 15 "$WINESERVER" -w 2>/dev/null || "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -p
  fi
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
  if [[ -n ${DISPLAY:-} ]]; then
    "$WINE" notepad.exe </dev/null >/dev/null 2>&1 &
    # Its window shown, the desktop is there and in use.
    timeout 60 xdotool search --sync --onlyvisible --name 'Notepad' >/dev/null ||
      echo "wine-env: Notepad showed no window; a test may start the desktop" >&2
  fi
}

# Ends the server of wine_server_start, and any program of the prefix still running.
wine_server_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}
