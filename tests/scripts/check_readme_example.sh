#!/usr/bin/env bash
# The README's examples, reproduced from the real samples as the README says: for each
# "<!-- NAME example: setup -->" block, the setup is run in a scratch checkout beside a
# shared/saft-samples, then each "$ " command of the "<!-- NAME example: run -->" block,
# and what each printed on stdout must be what the block shows (backup time stamps aside).
#
# Usage: check_readme_example.sh README SAMPLES-DIR CLI-DIR
# Exits 77 (skipped) when the samples are not there.
set -uo pipefail
readme=$1 samples=$2 cli_dir=$(realpath "$3")

if [[ ! -d $samples ]]; then
  echo "the samples are not at $samples: nothing to reproduce the examples from"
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

# example NAME: reproduces the example NAME in a folder of its own; 1 when it differs.
example() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir"
  block "$name example: setup" >"$dir/setup.sh"
  block "$name example: run" >"$dir/run.txt"
  if [[ ! -s $dir/setup.sh || ! -s $dir/run.txt ]]; then
    echo "FAILED: the $name example's blocks are not in $readme" >&2
    return 1
  fi

  # The checkout beside shared/, as the setup's paths expect.
  mkdir -p "$dir/shared" "$dir/checkout"
  ln -s "$(realpath "$samples")" "$dir/shared/saft-samples"
  if ! (cd "$dir/checkout" && bash -e "$dir/setup.sh") >"$dir/setup.log" 2>&1; then
    echo "FAILED: the $name example's setup block did not run:" >&2
    cat "$dir/setup.log" >&2
    return 1
  fi

  # Each "$ " line a command, the lines up to the next one what it prints; run in one shell
  # so that "$?" is the previous command's status.
  local script=$dir/run.sh expected=$dir/expected n=0 line i failed=0
  mkdir "$expected"
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      n=$((n + 1))
      printf '%s >"%s" 2>>"%s"\n' "${line#\$ }" "$dir/actual.$n" "$dir/stderr" >>"$script"
      : >"$expected/$n"
    else
      printf '%s\n' "$line" >>"$expected/$n"
    fi
  done <"$dir/run.txt"
  (cd "$dir/checkout" && PATH="$cli_dir:$PATH" bash "$script")

  local stamps='s/_[0-9]{8}_[0-9]{6}\.bak_xml/_AAAAMMDD_HHMMSS.bak_xml/g'
  for ((i = 1; i <= n; i++)); do
    if ! diff -u --label "README" --label "this run" <(sed -E "$stamps" "$expected/$i") \
      <(sed -E "$stamps" "$dir/actual.$i"); then
      echo "FAILED: command $i of the README's $name example printed something else" >&2
      failed=1
    fi
  done
  if ((failed)); then
    echo "--- stderr" >&2
    cat "$dir/stderr" >&2
    return 1
  fi
  echo "the README's $name example: $n commands reproduced from the samples"
}

names=$(sed -nE 's/^<!-- (.+) example: setup.*/\1/p' "$readme")
if [[ -z $names ]]; then
  echo "FAILED: $readme marks no example" >&2
  exit 1
fi
status=0
while IFS= read -r name; do
  example "$name" || status=1
done <<<"$names"
exit $status
