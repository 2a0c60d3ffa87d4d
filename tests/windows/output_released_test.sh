#!/usr/bin/env bash
# Under Wine: once a test program has ended, no other program holds its output open.
# Every Wine program inherits the standard error of the one that starts it; a program that
# a test starts on demand and that outlives it (the prefix's services, the desktop's
# explorer.exe) keeps the test's output open, and CTest waits for that output to end until
# its timeout although the test has passed. scripts/wine-session.sh starts them first.
#
# Usage: output_released_test.sh WINE PROGRAM [ARG...]
set -euo pipefail
wine=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/output"
cat <"$dir/output" >"$dir/log" &
reader=$!
status=0
"$wine" "$@" >"$dir/output" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  cat "$dir/log" >&2
  echo "output_released_test: $* exited with $status" >&2
  exit 1
fi
# The wineserver itself lets go of the program's handles a moment after its process has
# gone: any other program holding the output now was started by the test and outlives it.
declare -A holders=()
while IFS= read -r fd; do
  pid=${fd#/proc/}
  pid=${pid%%/*}
  [[ $pid == "$reader" || $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] && continue
  holders[$pid]="$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
done < <(find /proc/[0-9]*/fd -maxdepth 1 -lname "$dir/output" 2>/dev/null)
if [[ ${#holders[@]} -gt 0 ]]; then
  echo "output_released_test: $1 has ended, and these still hold its output:" >&2
  printf '  %s\n' "${holders[@]}" >&2
  echo "output_released_test: CTest would wait for them (run the tests through" \
    "scripts/wine-session.sh, which starts them first)" >&2
  exit 1
fi
wait "$reader"
echo "output_released_test: $1 ended and nothing holds its output"
