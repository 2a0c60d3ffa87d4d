#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and tries it on this machine as a user
# would: lintian; `apt-get install ./dist/…deb`; the installed files; verifax-cli repairs a
# copy of a fixture through /usr/bin/verifax-cli; the desktop program is started from its
# menu entry under Xvfb, first by root and then by an ordinary user (uid 65534 when run as
# root), shows its caption with the version and closes with Esc, each time leaving its
# settings in that user's own configuration folder and nothing in /usr/bin; then
# `apt-get purge` leaves nothing of the package behind (not even the settings file that
# earlier versions wrote beside the program when root ran it).
#
# A package already installed is purged first. Needs root (or sudo) for apt-get.
# Environment:
#   SCREENSHOT   where to save a PNG of the window started from the menu entry
#                (default $PACKAGE_BUILD_DIR/menu-launch.png)
# Prints one line per check and "N passed, N failed"; exits non-zero when a check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
PACKAGE_BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}
SCREENSHOT=${SCREENSHOT:-$PACKAGE_BUILD_DIR/menu-launch.png}
app_id=example.verifax.Verifax
ordinary_uid=65534

passed=0
failed=0
check() {  # check WHAT CONDITION-COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what" >&2
    failed=$((failed + 1))
  fi
}
finish() {
  echo "package check: $passed passed, $failed failed"
  ((failed == 0))
  exit
}

work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid=""
installed_here=0
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  if ((installed_here)) && dpkg-query -W -f='${Status}' verifax 2>/dev/null | grep -q installed; then
    $SUDO apt-get purge -y -qq verifax >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Package"
scripts/package.sh >"$work/package.log" 2>&1
deb=$(tail -n 1 "$work/package.log")
if [[ ! -f $deb ]]; then
  tail -n 40 "$work/package.log" >&2
  echo "FAILED: scripts/package.sh made no package" >&2
  failed=1
  finish
fi
version=$(dpkg-deb -f "$deb" Version)
echo "$deb (version $version)"

# Lintian: errors and warnings fail. Left as they are, for reasons given in the README:
# the .comment section that CPack's plain strip keeps, and the fortify heuristic.
lintian_log=$work/lintian.log
lintian --fail-on error,warning --tag-display-limit 0 \
  --suppress-tags binary-has-unneeded-section,hardening-no-fortify-functions \
  "$deb" >"$lintian_log" 2>&1
lintian_rc=$?
grep -v '^running with root privileges' "$lintian_log"
check "lintian reports nothing" test "$lintian_rc" -eq 0

echo "== Install"
if dpkg-query -W -f='${Status}' verifax 2>/dev/null | grep -q "install ok installed"; then
  echo "verifax is installed already: purged first"
  $SUDO apt-get purge -y -qq verifax >/dev/null
fi
installed_here=1
$SUDO apt-get install -y -qq --no-install-recommends "./$deb" >"$work/apt.log" 2>&1 ||
  cat "$work/apt.log" >&2
check "apt-get installs the package" \
  test "$(dpkg-query -W -f='${Status} ${Version}' verifax 2>/dev/null)" = \
  "install ok installed $version"
dpkg -L verifax >"$work/files"
for file in /usr/bin/verifax /usr/bin/verifax-cli \
  "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
  "/usr/share/icons/hicolor/48x48/apps/$app_id.png" \
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  /usr/share/man/man1/verifax-cli.1.gz /usr/share/man/man1/verifax.1.gz \
  /usr/share/doc/verifax/copyright /usr/share/doc/verifax/changelog.gz \
  /usr/share/verifax/installed; do
  check "installed $file" grep -qx "$file" "$work/files"
done
check "man finds the manual page of verifax-cli" \
  test "$(man -w verifax-cli 2>/dev/null)" = /usr/share/man/man1/verifax-cli.1.gz
check "the installed menu entry is valid" \
  bash -c '[[ -z $(desktop-file-validate "$1" 2>&1) ]]' _ "/usr/share/applications/$app_id.desktop"
check "the installed metainfo is valid and names release $version" \
  bash -c 'appstreamcli validate --no-net "$1" >/dev/null &&
           grep -q "<release version=\"$2\"" "$1"' _ "/usr/share/metainfo/$app_id.metainfo.xml" "$version"

echo "== verifax-cli"
check "verifax-cli --version says $version" \
  test "$(/usr/bin/verifax-cli --version)" = "verifax-cli $version"
cp tests/fixtures/cli_blank_unit.xml "$work/saft.xml"
/usr/bin/verifax-cli --yes "$work/saft.xml" >"$work/cli.out" 2>&1
cli_rc=$?
check "/usr/bin/verifax-cli repairs the fixture (exit status 1)" test "$cli_rc" -eq 1
check "the repaired file is the expected one" \
  cmp -s "$work/saft.xml" tests/fixtures/cli_blank_unit.repaired.xml
backups=("$work"/saft_*.bak_xml)
check "the backup holds the original" cmp -s "${backups[0]}" tests/fixtures/cli_blank_unit.xml

echo "== verifax from its menu entry, by root first and then by an ordinary user"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(head -n 1 "$work/display")
export DISPLAY=$display

# launch_from_menu WHO UID SCREENSHOT-OR-EMPTY COMMAND...: starts the menu entry through
# COMMAND (a user's clean environment; dex carries out the entry's Exec line, as the
# desktop's menu does), checks the window, and closes it with Esc.
launch_from_menu() {
  local who=$1 uid=$2 screenshot=$3
  shift 3
  "$@" "DISPLAY=$display" dex -w "/usr/share/applications/$app_id.desktop" \
    >"$work/gui-$uid.log" 2>&1 &
  local gui_pid=$! window app_pid
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Verifax' 2>/dev/null | head -n 1)
  check "$who: a window opens" test -n "$window"
  if [[ -n $window ]]; then
    check "$who: its caption carries the version" \
      test "$(xdotool getwindowname "$window")" = "Verifax   (v$version)"
    app_pid=$(xdotool getwindowpid "$window")
    check "$who: it is /usr/bin/verifax" test "$(readlink "/proc/$app_pid/exe")" = /usr/bin/verifax
    check "$who: run by uid $uid" test "$(stat -c %u "/proc/$app_pid")" = "$uid"
    if [[ -n $screenshot ]]; then
      sleep 1  # let it paint
      mkdir -p "$(dirname "$screenshot")"
      mkdir -p -m 700 "$work/grab-runtime"
      check "screenshot $screenshot" env XDG_RUNTIME_DIR="$work/grab-runtime" \
        "$PACKAGE_BUILD_DIR/tools/screenshots/verifax-grab-window" "$window" "$screenshot"
    fi
    # Esc once more should the first press come before the window took the focus.
    for _ in 1 2 3; do
      xdotool windowfocus --sync "$window" key Escape 2>/dev/null
      for _ in $(seq 40); do kill -0 "$gui_pid" 2>/dev/null || break 2; sleep 0.1; done
    done
  fi
  check "$who: Esc closes it" bash -c '! kill -0 "$1" 2>/dev/null' _ "$gui_pid"
  kill "$gui_pid" 2>/dev/null
  wait "$gui_pid" 2>/dev/null
}

# The programs' folder as the package left it: an installed program never writes there,
# whoever runs it.
programs_folder() { find /usr/bin -maxdepth 1 -iname '*verifax*' | sort; }
programs_folder >"$work/bin.before"

# Root, who may write everywhere, with a home of its own (not this machine's /root).
root_home=$work/root-home
mkdir -p "$root_home" "$work/root-runtime"
chmod 700 "$root_home" "$work/root-runtime"
$SUDO chown 0:0 "$root_home" "$work/root-runtime"
launch_from_menu root 0 "" $SUDO env -i "HOME=$root_home" "XDG_RUNTIME_DIR=$work/root-runtime" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
root_settings=$root_home/.config/verifax/verifax.ini
check "root: its settings are in root's own folder ($root_settings)" \
  $SUDO grep -q '^\[FORM_VERIFAX\]' "$root_settings"
check "root: nothing was written into /usr/bin" \
  bash -c 'diff -u "$1" <(find /usr/bin -maxdepth 1 -iname "*verifax*" | sort)' _ "$work/bin.before"

# An ordinary user with a home of their own; the display open to them.
home=$work/home
runtime=$work/runtime  # what a session gives its user; Qt makes one in /tmp otherwise
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
user_run=(env -i "HOME=$home" "XDG_RUNTIME_DIR=$runtime" PATH=/usr/local/bin:/usr/bin:/bin
  LANG=C.UTF-8)
user_uid=$(id -u)
if [[ $user_uid -eq 0 ]]; then
  chown "$ordinary_uid:$ordinary_uid" "$home" "$runtime"
  user_run=(setpriv "--reuid=$ordinary_uid" "--regid=$ordinary_uid" --clear-groups "${user_run[@]}")
  user_uid=$ordinary_uid
fi
launch_from_menu "user $user_uid" "$user_uid" "$SCREENSHOT" "${user_run[@]}"
settings=$home/.config/verifax/verifax.ini
check "its settings are in the user's folder ($settings)" grep -q '^\[FORM_VERIFAX\]' "$settings"
check "nothing was written beside /usr/bin/verifax" test ! -e /usr/bin/verifax.ini
check "nothing was written into /usr/bin" \
  bash -c 'diff -u "$1" <(find /usr/bin -maxdepth 1 -iname "*verifax*" | sort)' _ "$work/bin.before"
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""

echo "== Remove"
# What a version before this one left when root ran it: its settings beside the program.
# Purging the package removes it too.
$SUDO cp "$root_settings" /usr/bin/verifax.ini 2>/dev/null || $SUDO touch /usr/bin/verifax.ini
$SUDO apt-get purge -y -qq verifax >"$work/apt.log" 2>&1 || cat "$work/apt.log" >&2
installed_here=0
check "apt-get purge removes the package" \
  bash -c '! dpkg-query -W -f="\${Status}" verifax 2>/dev/null | grep -q installed'
left=()
while read -r file; do
  [[ -e $file && ! -d $file ]] && left+=("$file")
done <"$work/files"
((${#left[@]} == 0)) || printf '  left: %s\n' "${left[@]}"
check "no file of the package is left" test "${#left[@]}" -eq 0
strays=$(find /usr/bin /usr/share /var/lib/dpkg/info -iname '*verifax*' 2>/dev/null)
[[ -z $strays ]] || echo "$strays"
check "nothing named verifax is left in /usr or dpkg's records" test -z "$strays"
check "the user's settings stay theirs" test -f "$settings"

finish
