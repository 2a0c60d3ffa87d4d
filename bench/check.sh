#!/usr/bin/env bash
# Benchmark of the schema check on a large valid SAF-T file, side by side with libxml2's
# bare streaming parse of the same file (`xmllint --stream --noout`). See bench/README.md.
#
# Environment: SIZE_MB (default 512), REPS (default 3, medians reported), SAMPLE (the
# valid sample whose invoices are repeated; default the 2.6 MB demosinf2016 sample).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

SIZE_MB=${SIZE_MB:-512}
REPS=${REPS:-3}
SAMPLES=../shared/saft-samples
SAMPLE=${SAMPLE:-$SAMPLES/antonioalmeida-saftapi-primavera-demosinf2016-cp1252.xml}
BUILD_DIR=build-bench
OUT=bench/out
CHECK=$BUILD_DIR/tools/verifax-schema-check

die() {
  echo "bench: $*" >&2
  exit 1
}

for v in SIZE_MB REPS; do
  [[ ${!v} =~ ^[0-9]+$ ]] || die "$v must be a whole number, not '${!v}'"
done
((REPS >= 1 && SIZE_MB >= 2)) || die "REPS must be at least 1 and SIZE_MB at least 2"
[[ -f $SAMPLE ]] || die "$SAMPLE is missing (the samples come from ../shared/saft-samples)"
command -v xmllint >/dev/null || die "xmllint is missing (Debian package 'libxml2-utils')"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (Debian package 'time')"

echo "Building Release in $BUILD_DIR ..." >&2
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" --target verifax-schema-check >/dev/null
[[ -x $CHECK ]] || die "$CHECK was not built (is libxml2-dev installed?)"

# scaled SIZE_MB: prints the path of a valid file of about SIZE_MB MiB, reusing one made
# before from the same sample.
scaled() {
  local size_mb=$1
  local file=$OUT/check-$(basename "$SAMPLE" .xml)-${size_mb}M.xml
  mkdir -p "$OUT"
  if [[ ! -f $file || $SAMPLE -nt $file || bench/scale_sample.py -nt $file ]]; then
    echo "Writing $file ..." >&2
    python3 bench/scale_sample.py "$SAMPLE" "$size_mb" "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# measure NAME COMMAND...: REPS runs; medians of wall time, CPU time (user + system) and
# peak resident memory into WALL[NAME], CPU[NAME], RSS_KIB[NAME].
declare -A WALL CPU RSS_KIB
measure() {
  local name=$1
  shift
  local walls=() cpus=() rsss=()
  for ((i = 0; i < REPS; i++)); do
    local stats
    stats=$(mktemp)
    /usr/bin/time -f "%e %U %S %M" -o "$stats" "$@" >/dev/null 2>&1 ||
      die "$name failed: $*"
    read -r wall user sys rss <"$stats"
    rm -f "$stats"
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")
    rsss+=("$rss")
  done
  WALL[$name]=$(printf '%s\n' "${walls[@]}" | median)
  CPU[$name]=$(printf '%s\n' "${cpus[@]}" | median)
  RSS_KIB[$name]=$(printf '%s\n' "${rsss[@]}" | median)
}

row() { printf '%-44s %12s   %s\n' "$1" "$2" "${3:-}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

FILE=$(scaled "$SIZE_MB")
HALF=$(scaled $((SIZE_MB / 2)))
BYTES=$(stat -c %s "$FILE")
HALF_BYTES=$(stat -c %s "$HALF")
"$CHECK" --quiet "$FILE" || die "the check does not find $FILE valid"
cat "$FILE" "$HALF" >/dev/null  # warm the page cache

measure xmllint xmllint --stream --noout "$FILE"
measure check "$CHECK" --quiet "$FILE"
measure check_half "$CHECK" --quiet "$HALF"

# The document's text is the file's mapping: its pages count in the resident memory, but
# belong to the document, not to the check. What is left is the check's own.
own_kib=$((RSS_KIB[check] - BYTES / 1024))
own_half_kib=$((RSS_KIB[check_half] - HALF_BYTES / 1024))

echo
row "file" "$((BYTES / 1048576)) MiB" "$FILE"
row "xmllint --stream --noout, wall" "${WALL[xmllint]} s"
row "check (load + check), wall" "${WALL[check]} s"
row "check / xmllint, wall" "$(ratio "${WALL[check]}" "${WALL[xmllint]}")" "goal <= 1"
row "xmllint, CPU (user + system)" "${CPU[xmllint]} s"
row "check, CPU (user + system)" "${CPU[check]} s"
row "check / xmllint, CPU" "$(ratio "${CPU[check]}" "${CPU[xmllint]}")" "goal <= 1"
row "check, peak RSS" "$((RSS_KIB[check] / 1024)) MiB" "the file's mapping included"
row "check's own memory (RSS - file)" "$((own_kib / 1024)) MiB"
row "the same for the half-size file" "$((own_half_kib / 1024)) MiB" \
  "grows with the identity keys only"
