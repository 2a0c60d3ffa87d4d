#!/usr/bin/env bash
# Checks the Windows installer and .zip under Wine, as a user would meet them: the
# installer installs silently (/S, /D=) into Program Files with a Start-menu entry and the
# marker that makes the programs keep their settings per user; the installed desktop
# program, run first by the user who installed it (who may write Program Files, as
# everyone may under Wine), starts with the caption that its version resource gives,
# closes with Esc, writes nothing into the install folder and keeps its settings in
# %APPDATA%\Verifax; the installed verifax-cli.exe repairs a document; the silent uninstall
# leaves nothing of ours in Program Files; the programs in the .zip run from where they
# are unpacked, and its desktop program, a portable copy, keeps its settings beside itself.
# The installed programs get no DLL path: they must bring what they need.
#
# Usage: scripts/check-windows-installer.sh SETUP.exe PACKAGE.zip
set -euo pipefail
cd "$(dirname "$0")/.."
setup=$(realpath "$1")
zip=$(realpath "$2")

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
wine_ready
export WINEPATH=""
unset QT_PLUGIN_PATH

fail() {
  echo "check-windows-installer: $*" >&2
  exit 1
}

install_dir='C:\Program Files\Verifax'
unix_dir="$WINEPREFIX/drive_c/Program Files/Verifax"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Verifax"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A run that failed half-way left its installation: its registry entry would make the next
# silent installer try the uninstaller named there and, with the folder gone, wait on an
# "Uninstall failed." box for ever. Take it away first.
if [[ -f $unix_dir/Uninstall.exe ]]; then
  "$WINE" "$unix_dir/Uninstall.exe" /S || true
  /usr/lib/wine/wineserver -w
fi
"$WINE" reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Verifax' /f \
  >/dev/null 2>&1 || true
rm -rf "$unix_dir" "$menu"

# Silent install.
"$WINE" "$setup" /S "/D=$install_dir"
/usr/lib/wine/wineserver -w
for f in verifax.exe verifax-cli.exe Qt6Core.dll platforms/qwindows.dll Uninstall.exe; do
  [[ -f $unix_dir/$f ]] || fail "not installed: $f"
done
[[ -f $menu/Verifax.lnk ]] || fail "no Start-menu entry in $menu"
echo "check-windows-installer: installed in $install_dir"

# first_window PATTERN: the first visible window whose name matches PATTERN, waited for up
# to 60 seconds. xdotool's search ends with an X error (BadWindow) when a window goes away
# while it looks, as short-lived windows do while Wine starts a program: then it looks
# again.
first_window() {
  local found deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    if [[ -n $found ]]; then
      echo "$found"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# start_and_close EXE: starts the desktop program EXE (a Unix path), checks its caption,
# closes it with Esc and waits for it to end.
start_and_close() {
  local exe=$1 pid window caption
  "$WINE" "$exe" &
  pid=$!
  window=$(first_window '^Verifax ') || fail "$exe showed no window"
  caption=$(xdotool getwindowname "$window")
  [[ $caption == "Verifax   (v$version)" ]] || fail "caption \"$caption\", not \"Verifax   (v$version)\""
  sleep 1
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --window "$window" Escape
  for _ in $(seq 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "$exe did not close with Esc"
  fi
  wait "$pid" || fail "$exe exited with status $?"
  echo "check-windows-installer: $exe started (\"$caption\") and closed"
}
version=$(basename "$setup" | sed -E 's/^verifax-(.*)-win64-setup\.exe$/\1/')

# The installing user's own folder for settings; this prefix may hold an earlier run's.
appdata=$("$WINE" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
user_settings=$(winepath -u "$appdata\\Verifax")
user_settings=${user_settings%/}
rm -rf "$user_settings"

# The installed desktop program, run first by the user who installed it: nothing written
# into the install folder, its settings in %APPDATA%\Verifax.
[[ -f $unix_dir/verifax.installed ]] || fail "the installer wrote no verifax.installed"
(cd "$unix_dir" && find . | sort) >"$work/installed-files"
start_and_close "$unix_dir/verifax.exe"
(cd "$unix_dir" && find . | sort) | diff -u "$work/installed-files" - >&2 ||
  fail "the installed desktop program wrote into $install_dir"
grep -q '^\[FORM_VERIFAX\]' "$user_settings/verifax.ini" ||
  fail "no settings in $appdata\\Verifax\\verifax.ini"
echo "check-windows-installer: its settings are in $appdata\\Verifax, nothing new in $install_dir"

# The installed verifax-cli.exe repairs a document.
cp tests/fixtures/cli_blank_unit.xml "$work/saft.xml"
rc=0
"$WINE" "$unix_dir/verifax-cli.exe" --yes "$(winepath -w "$work/saft.xml")" >"$work/out" 2>"$work/err" ||
  rc=$?
[[ $rc -eq 1 ]] || fail "verifax-cli.exe exited $rc: $(cat "$work/err")"
cmp -s "$work/saft.xml" tests/fixtures/cli_blank_unit.repaired.xml ||
  fail "verifax-cli.exe did not write the repaired document"
ls "$work" | grep -Eq '^saft_[0-9]{8}_[0-9]{6}\.bak_xml$' || fail "no backup beside the document"
echo "check-windows-installer: the installed verifax-cli.exe repaired a document"

# Silent uninstall: nothing of ours stays in Program Files or the Start menu.
"$WINE" "$unix_dir/Uninstall.exe" /S
/usr/lib/wine/wineserver -w
for _ in $(seq 30); do
  [[ -e $unix_dir ]] || break
  sleep 0.5
done
[[ ! -e $unix_dir ]] || fail "left in Program Files: $(cd "$unix_dir" && find . | tr '\n' ' ')"
[[ ! -e $menu ]] || fail "the Start-menu entry stayed"
echo "check-windows-installer: uninstalled, nothing left"

# The .zip: unpacked anywhere, its programs run.
(cd "$work" && unzip -q "$zip")
unpacked=$(find "$work" -maxdepth 2 -name verifax-cli.exe | head -n 1)
[[ -n $unpacked ]] || fail "no verifax-cli.exe in $zip"
"$WINE" "$unpacked" --version >"$work/version" || fail "verifax-cli.exe from the .zip did not run"
grep -q "$version" "$work/version" || fail "verifax-cli.exe from the .zip says $(cat "$work/version")"
[[ -f $(dirname "$unpacked")/verifax.exe ]] || fail "no verifax.exe in $zip"
[[ ! -e $(dirname "$unpacked")/verifax.installed ]] || fail "the .zip carries verifax.installed"
echo "check-windows-installer: the .zip holds the same programs"

# The .zip's desktop program is a portable copy: its settings beside itself.
rm -rf "$user_settings"
start_and_close "$(dirname "$unpacked")/verifax.exe"
grep -q '^\[FORM_VERIFAX\]' "$(dirname "$unpacked")/verifax.ini" ||
  fail "the .zip's desktop program kept no verifax.ini beside itself"
[[ ! -e $user_settings ]] || fail "the .zip's desktop program wrote into $appdata\\Verifax"
echo "check-windows-installer: the .zip's desktop program keeps its settings beside itself"
