#!/usr/bin/env bash
# Checks the files that the install rules add for the desktop and the manual, with the
# checkers of their own ecosystems; any complaint fails.
#
#   check_desktop_files.sh manual SHARE_BUILD_DIR VERIFAX_CLI
#       every manual page renders without a warning from man, names the version, and the
#       page of verifax-cli documents every option that its --help lists
#   check_desktop_files.sh desktop FILE.desktop
#   check_desktop_files.sh metainfo FILE.metainfo.xml VERSION
set -uo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# quiet_check WHAT COMMAND...: the command must succeed and print nothing.
quiet_check() {
  local what=$1 output rc
  shift
  output=$("$@" 2>&1)
  rc=$?
  [[ $rc -eq 0 && -z $output ]] || fail "$what ($*: exit status $rc):"$'\n'"$output"
  echo "ok: $what"
}

case ${1:-} in
  manual)
    share=$2 cli=$3
    version=$("$cli" --version) || fail "$cli --version"
    version=${version##* }
    pages=("$share"/*.1)
    [[ -f ${pages[0]} ]] || fail "no manual pages in $share"
    for page in "${pages[@]}"; do
      # man's own check: groff's warnings while it formats the page (stdout is the page).
      quiet_check "$(basename "$page") renders cleanly" \
        bash -c 'man --warnings -E UTF-8 -l "$1" >/dev/null' _ "$page"
      grep -q "^\.TH .*\"Verifax $version\"" "$page" || fail "$page does not name version $version"
    done
    # The options as the page shows them: roff's "\-" is a plain "-", fonts dropped.
    text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$share/verifax-cli.1")
    options=$("$cli" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed -E 's/^[ ,]//' | sort -u)
    [[ -n $options ]] || fail "$cli --help lists no option"
    missing=()
    for option in $options; do
      grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || missing+=("$option")
    done
    ((${#missing[@]} == 0)) ||
      fail "verifax-cli.1 does not document ${missing[*]} (share/man/verifax-cli.1.scd)"
    echo "ok: verifax-cli.1 documents $(wc -w <<<"$options") options of --help"
    ;;
  desktop)
    quiet_check "$(basename "$2") is valid" desktop-file-validate "$2"
    ;;
  metainfo)
    file=$2 version=$3
    output=$(appstreamcli validate --no-net --pedantic --no-color "$file" 2>&1) ||
      fail "appstreamcli validate $file:"$'\n'"$output"
    # Pedantic hints are fine where they are only about taste; anything else is not.
    echo "$output"
    grep -q "<release version=\"$version\"" "$file" || fail "$file has no release $version"
    echo "ok: $(basename "$file") is valid and names release $version"
    ;;
  *)
    fail "usage: $0 manual|desktop|metainfo ..."
    ;;
esac
