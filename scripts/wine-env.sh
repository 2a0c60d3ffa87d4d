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
