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
# The first program of a server starts the prefix's own processes (services.exe,
# winedevice.exe, plugplay.exe, svchost.exe, rpcss.exe), which inherit its standard error
# and, under a persistent server, live as long as the server. Were that program a test,
# CTest would wait for its output to end until the timeout, long after the test had
# passed and ended. So wineboot starts them here, with nothing of CTest's to inherit.
wine_server_start() {
  if ! "$WINESERVER" -p 2>/dev/null; then
    # A server is there already: wineboot's, about to end, or one a killed run left.
    timeout 15 "$WINESERVER" -w 2>/dev/null || "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -p
  fi
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
}

# Ends the server of wine_server_start, and any program of the prefix still running.
wine_server_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}
