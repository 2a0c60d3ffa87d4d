#!/usr/bin/env bash
# The README's many-files example, reproduced from the real samples as the README says:
# its setup block is run in a scratch checkout beside a shared/saft-samples, then each
# "$ " command of its run block, and what each printed on stdout must be what the block
# shows (backup time stamps aside).
#
# Usage: check_readme_example.sh README SAMPLES-DIR CLI-DIR
# Exits 77 (skipped) when the samples are not there.
set -uo pipefail
readme=$1 samples=$2 cli_dir=$(realpath "$3")

if [[ ! -d $samples ]]; then
  echo "the samples are not at $samples: nothing to reproduce the example from"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# block MARKER: the lines of the fenced block that follows the line holding MARKER.
block() {
  awk -v marker="$1" '
    index($0, marker) { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
block "many-files example: setup" >"$work/setup.sh"
block "many-files example: run" >"$work/run.txt"
[[ -s $work/setup.sh && -s $work/run.txt ]] || { echo "FAILED: the example's blocks are not in $readme" >&2; exit 1; }

# The checkout beside shared/, as the setup's paths expect.
mkdir -p "$work/shared" "$work/checkout"
ln -s "$(realpath "$samples")" "$work/shared/saft-samples"
if ! (cd "$work/checkout" && bash -e "$work/setup.sh") >"$work/setup.log" 2>&1; then
  echo "FAILED: the setup block did not run:" >&2
  cat "$work/setup.log" >&2
  exit 1
fi

# Each "$ " line a command, the lines up to the next one what it prints; run in one shell so
# that "$?" is the previous command's status.
script=$work/run.sh
expected=$work/expected
mkdir "$expected"
n=0
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    n=$((n + 1))
    printf '%s >"%s" 2>>"%s"\n' "${line#\$ }" "$work/actual.$n" "$work/stderr" >>"$script"
    : >"$expected/$n"
  else
    printf '%s\n' "$line" >>"$expected/$n"
  fi
done <"$work/run.txt"
(cd "$work/checkout" && PATH="$cli_dir:$PATH" bash "$script")

stamps='s/_[0-9]{8}_[0-9]{6}\.bak_xml/_AAAAMMDD_HHMMSS.bak_xml/g'
failed=0
for ((i = 1; i <= n; i++)); do
  if ! diff -u --label "README" --label "this run" <(sed -E "$stamps" "$expected/$i") \
    <(sed -E "$stamps" "$work/actual.$i"); then
    echo "FAILED: command $i of the README's example printed something else" >&2
    failed=1
  fi
done
if ((failed)); then
  echo "--- stderr" >&2
  cat "$work/stderr" >&2
  exit 1
fi
echo "the README's many-files example: $n commands reproduced from the samples"
