#!/usr/bin/env bash
# scripts/run.sh as an integrator calls it, on the build folder that the tests run in (so
# that it builds nothing new and installs nothing: both are already done):
# - it installs a smaller list of packages than the test command, a part of that list;
# - it asks to build the two programs and nothing else;
# - `scripts/run.sh --yes --report - FOLDER` prints the report alone on stdout, valid JSON
#   that says what the files on disk show; installing and building speak on stderr.
#
# Usage: check_run_script.sh SOURCE-DIR BUILD-DIR GUI(ON|OFF) FIXTURES-DIR
set -uo pipefail
source_dir=$1 build_dir=$2 gui=$3 fixtures=$4

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package lists.
"$source_dir/scripts/install-deps.sh" --list run >"$work/run-packages" || fail "--list run"
"$source_dir/scripts/install-deps.sh" --list >"$work/all-packages" || fail "--list"
[[ -s $work/run-packages ]] || fail "no package to run the programs"
extra=$(grep -vxF -f "$work/all-packages" "$work/run-packages")
[[ -z $extra ]] || fail "run.sh's packages missing from the full list: $extra"
(($(wc -l <"$work/run-packages") < $(wc -l <"$work/all-packages"))) ||
  fail "run.sh installs as much as the test command"
for p in qt6-base-dev nlohmann-json3-dev cmake; do
  grep -qx "$p" "$work/run-packages" || fail "run.sh does not install $p"
done
for p in libgtest-dev clang lintian xvfb scdoc librsvg2-bin xdotool; do
  ! grep -qx "$p" "$work/run-packages" || fail "run.sh installs $p, a tool of the tests"
done

# A folder of two documents: one to repair, one without defects.
mkdir "$work/docs"
cp "$fixtures/cli_blank_unit.xml" "$work/docs/a.xml"
cp "$fixtures/cli_clean.xml" "$work/docs/b.xml"

# cmake as run.sh calls it: each call noted, then carried out.
real_cmake=$(command -v cmake)
mkdir "$work/shim"
cat >"$work/shim/cmake" <<SHIM
#!/bin/sh
printf '%s\n' "\$*" >>"$work/cmake-calls"
exec "$real_cmake" "\$@"
SHIM
chmod +x "$work/shim/cmake"

# Called from the documents' folder, with a path relative to it.
(cd "$work" && PATH="$work/shim:$PATH" BUILD_DIR=$build_dir \
  "$source_dir/scripts/run.sh" --yes --report - docs >"$work/out" 2>"$work/err" </dev/null)
rc=$?
[[ $rc -eq 1 ]] || fail "run.sh exited $rc, not 1 (repairs made): $(tail -n 5 "$work/err")"

builds=$(grep -- '--build' "$work/cmake-calls" 2>/dev/null)
[[ -n $builds ]] || fail "run.sh did not build"
expected="verifax-cli"
[[ $gui == ON ]] && expected="verifax-cli verifax"
while read -r call; do
  [[ $call == *"--target $expected" ]] || fail "run.sh builds more than the programs: cmake $call"
done <<<"$builds"
grep -qi ninja "$work/err" || fail "the build's own output is not on stderr"

# stdout: the JSON report and nothing else; what it says matches the files.
python3 - "$work/out" "$work/docs" "$fixtures" <<'PY' || fail "stdout is not the report alone"
import json, pathlib, sys
out, docs, fixtures = map(pathlib.Path, sys.argv[1:])
report = json.loads(out.read_bytes().decode("utf-8"))  # the whole of stdout
files = {pathlib.Path(f["path"]).name: f for f in report["files"]}
assert files["a.xml"]["outcome"] == "repaired", files["a.xml"]
assert files["b.xml"]["outcome"] == "clean", files["b.xml"]
assert report["exit_status"] == 1, report["exit_status"]
assert (docs / "a.xml").read_bytes() == (fixtures / "cli_blank_unit.repaired.xml").read_bytes()
assert (docs / "b.xml").read_bytes() == (fixtures / "cli_clean.xml").read_bytes()
PY

if ((failures)); then
  echo "--- stdout" >&2
  head -c 2000 "$work/out" >&2
  echo "--- stderr" >&2
  tail -n 20 "$work/err" >&2
  exit 1
fi
echo "run.sh: built the programs alone, installed less than the tests, stdout the report alone"
