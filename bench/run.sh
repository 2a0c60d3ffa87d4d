#!/usr/bin/env bash
# Benchmark of a full `verifax-cli --yes` run on a large generated SAF-T file, measured
# against `cp` of the same file on the same machine (page cache warm). See bench/README.md.
#
# Environment: SIZE_MB (default 512), BLANKS (blank units of measure, default 1000),
# REPS (repetitions, medians reported, default 3), EXTRA=1 (also a file without defects
# and a UTF-8 file with BOM), SCHEMA=1 (also libxml2's bare streaming parse of a file that
# the official schema accepts: the schema check's baseline), SEED (generator seed,
# default 1), WARM (default 1: hand each timed command memory that is ready, see
# tools/prefault.cpp; 0 to leave it out), GOALS (default 1: the speed and memory goals of
# other line breaks and encodings, the report, clean runs and scale, each with its verdict;
# 0 to leave them out), REPORT_BLANKS (repairs of the report's dry run, default 80000),
# CLI (a verifax-cli to time instead of the one built here).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C  # awk and sort must read and print numbers with a decimal point

SIZE_MB=${SIZE_MB:-512}
BLANKS=${BLANKS:-1000}
REPS=${REPS:-3}
EXTRA=${EXTRA:-0}
SCHEMA=${SCHEMA:-0}
SEED=${SEED:-1}
WARM=${WARM:-1}
GOALS=${GOALS:-1}
REPORT_BLANKS=${REPORT_BLANKS:-80000}
BUILD_DIR=build-bench
OUT=bench/out
WORK=$OUT/work
CLI=${CLI:-$BUILD_DIR/src/cli/verifax-cli}  # another build's, to compare versions
GEN=${GEN:-$BUILD_DIR/tools/verifax-gen-saft}
PREFAULT=$BUILD_DIR/tools/verifax-prefault

die() {
  echo "bench: $*" >&2
  exit 1
}

for v in SIZE_MB BLANKS REPS SEED REPORT_BLANKS; do
  [[ ${!v} =~ ^[0-9]+$ ]] || die "$v must be a whole number, not '${!v}'"
done
((REPS >= 1 && SIZE_MB >= 1)) || die "REPS and SIZE_MB must be at least 1"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (Debian package 'time')"

build() {
  echo "Building Release in $BUILD_DIR ..." >&2
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$BUILD_DIR" >/dev/null
  [[ -x $CLI ]] || die "$CLI was not built"
  [[ -x $GEN ]] || die "$GEN was not built (is add_subdirectory(tools) in CMakeLists.txt?)"
  [[ -x $PREFAULT ]] || die "$PREFAULT was not built"
}

# generate NAME SIZE_MB BLANKS ENCODING [GENERATOR OPTION...]: prints the path of the
# generated file, reusing an earlier one when the generator has not changed since. NAME
# tells apart files made with different generator options.
generate() {
  local name=$1 size_mb=$2 blanks=$3 encoding=$4
  shift 4
  local file=$OUT/$name-${size_mb}M-b$blanks-$encoding-s$SEED.xml
  if [[ ! -f $file || $GEN -nt $file ]]; then
    echo "Generating $file ..." >&2
    "$GEN" --size $((size_mb * 1024 * 1024)) --blank-units "$blanks" --encoding "$encoding" \
      --seed "$SEED" "$@" -o "$file.tmp" >&2
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

now_ns() { date +%s%N; }

# Touches and frees twice the file's size of memory (and a quarter of a gigabyte) right
# before a timed command, when WARM=1.
warm_up() {
  [[ $WARM == 1 ]] || return 0
  "$PREFAULT" $(($(file_size "$1") / 1048576 * 2 + 256))
}

# Reads numbers, one per line; prints their median.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

minimum() { sort -g | head -n 1; }

# Division with a fixed number of decimals: div A B [DECIMALS]
div() { awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { printf "%.*f", d, a / b }'; }

file_size() { stat -c %s "$1"; }

declare -A CP_S CP_SYNC_S RUN_S CP_MIN RUN_MIN RSS_KIB SIZE

# measure NAME FILE EXPECTED_EXIT EXPECTED_REPAIRS [OPTION...]: per repetition, the wall time of
# `cp FILE copy` (and of it with `sync copy` after: the durable copy that the program's
# write amounts to, as it flushes the new file before it takes the document's place),
# then the wall time and peak RSS of `verifax-cli --yes [OPTION...]` on a fresh copy of
# FILE (making the copy is not timed); medians of each. Taking the two side by side, one
# repetition after the other and in turns, keeps a slow spell of the machine from
# favouring either.
# Reflinks are refused so that cp really copies on file systems that can share extents.
measure() {
  local name=$1 file=$2 want_exit=$3 want_repairs=$4
  shift 4
  local options=("$@")
  local target=$WORK/saft.xml cp_times=() durable_times=() times=() rss=()
  local start end synced rc i repairs
  cat "$file" >/dev/null
  time_cp() {
    warm_up "$file"
    start=$(now_ns)
    cp --reflink=never "$file" "$WORK/copy"
    end=$(now_ns)
    sync "$WORK/copy" # the copy made durable, as the program makes its file
    synced=$(now_ns)
    cp_times+=("$(div $((end - start)) 1e9 6)")
    durable_times+=("$(div $((synced - start)) 1e9 6)")
    rm -f "$WORK/copy"
    sync
  }
  time_run() {
    warm_up "$file"
    rm -f "$WORK/stdout" "$WORK/stderr"  # (see timed)
    rc=0
    start=$(now_ns)
    /usr/bin/time -f %M -o "$WORK/rss" "$CLI" --yes "${options[@]}" "$target" \
      </dev/null >"$WORK/stdout" 2>"$WORK/stderr" || rc=$?
    end=$(now_ns)
    if ((rc != want_exit)); then
      cat "$WORK/stderr" >&2
      die "verifax-cli exited $rc on $file, expected $want_exit"
    fi
    repairs=$(grep -c '(UnitOfMeasure): "' "$WORK/stdout" || true)
    ((repairs == want_repairs)) ||
      die "verifax-cli logged $repairs unit repairs on $file, expected $want_repairs"
    check_result "$file" "$target" "$want_repairs"
    times+=("$(div $((end - start)) 1e9 6)")
    rss+=("$(tail -n 1 "$WORK/rss")")
    sync
  }
  for ((i = 0; i < REPS; i++)); do
    rm -f "$WORK"/saft* "$WORK/copy"
    cp "$file" "$target"
    sync
    # Which goes first alternates: on some machines a write that follows others soon
    # after is the one that waits.
    if ((i % 2 == 0)); then
      time_cp
      time_run
    else
      time_run
      time_cp
    fi
  done
  rm -f "$WORK"/saft*
  CP_S[$name]=$(printf '%s\n' "${cp_times[@]}" | median)
  CP_MIN[$name]=$(printf '%s\n' "${cp_times[@]}" | minimum)
  CP_SYNC_S[$name]=$(printf '%s\n' "${durable_times[@]}" | median)
  RUN_MIN[$name]=$(printf '%s\n' "${times[@]}" | minimum)
  RUN_S[$name]=$(printf '%s\n' "${times[@]}" | median)
  RSS_KIB[$name]=$(printf '%s\n' "${rss[@]}" | median)
  SIZE[$name]=$(file_size "$file")
}

# check_result ORIGINAL TARGET REPAIRS: with repairs, a backup equal to the original and a
# rewritten file two bytes longer per repair ("" -> "Un"); without, the file untouched.
check_result() {
  local original=$1 target=$2 repairs=$3 backups
  backups=$(find "$WORK" -maxdepth 1 -name 'saft_*.bak_xml' | wc -l)
  if ((repairs == 0)); then
    ((backups == 0)) || die "a run without repairs left a backup"
    grep -qx 'Ficheiro sem erros!' "$WORK/stdout" ||
      die "a run without repairs did not say 'Ficheiro sem erros!'"
    cmp -s "$original" "$target" || die "a run without repairs changed the file"
  else
    ((backups == 1)) || die "expected one backup, found $backups"
    cmp -s "$original" "$WORK"/saft_*.bak_xml || die "the backup differs from the original"
    (($(file_size "$target") == $(file_size "$original") + 2 * repairs)) ||
      die "the rewritten file does not have the expected size"
  fi
}

declare -A CMD_S CMD_MIN CMD_RSS_KIB CMD_TIMES CMD_RSS_LIST CMD_EXIT

# time_command NAME FILE COMMAND...: one timed run of COMMAND FILE, which must exit with
# CMD_EXIT[NAME] (0 unless set; its output is discarded); adds its wall time and peak RSS
# to the lists of NAME.
time_command() {
  local name=$1 file=$2 start end rc=0
  shift 2
  warm_up "$file"
  rm -f "$WORK/stdout" "$WORK/stderr"  # (see timed)
  start=$(now_ns)
  /usr/bin/time -f %M -o "$WORK/rss" "$@" "$file" </dev/null >"$WORK/stdout" 2>"$WORK/stderr" ||
    rc=$?
  end=$(now_ns)
  if ((rc != ${CMD_EXIT[$name]:-0})); then
    head -n 20 "$WORK/stderr" >&2
    die "$name exited $rc on $file, expected ${CMD_EXIT[$name]:-0}"
  fi
  CMD_TIMES[$name]+=" $(div $((end - start)) 1e9 6)"
  CMD_RSS_LIST[$name]+=" $(tail -n 1 "$WORK/rss")"
  sync
}

# measure_side_by_side FILE NAME "COMMAND" [NAME "COMMAND"]...: REPS repetitions in which
# each command reads FILE (given as its last argument) once, in turns, first to last in
# even repetitions and last to first in odd ones, so that a slow spell of the machine hits
# them alike. A COMMAND is words without quoting. Medians of each command's wall time and
# peak RSS in CMD_S[NAME] and CMD_RSS_KIB[NAME], its fastest time in CMD_MIN[NAME].
measure_side_by_side() {
  local file=$1 i j name
  shift
  local -a names=() commands=()
  while (($# >= 2)); do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  for name in "${names[@]}"; do CMD_TIMES[$name]="" CMD_RSS_LIST[$name]=""; done
  cat "$file" >/dev/null
  for ((i = 0; i < REPS; i++)); do
    for ((j = 0; j < ${#names[@]}; j++)); do
      local k=$((i % 2 == 0 ? j : ${#names[@]} - 1 - j))
      # shellcheck disable=SC2086 # the command's words are split on purpose
      time_command "${names[k]}" "$file" ${commands[k]}
    done
  done
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    CMD_S[$name]=$(printf '%s\n' ${CMD_TIMES[$name]} | median)
    # shellcheck disable=SC2086
    CMD_MIN[$name]=$(printf '%s\n' ${CMD_TIMES[$name]} | minimum)
    # shellcheck disable=SC2086
    CMD_RSS_KIB[$name]=$(printf '%s\n' ${CMD_RSS_LIST[$name]} | median)
  done
}

row() { printf '  %-50s %12s   %s\n' "$1" "$2" "${3:-}"; }

# timed NAME WANT_EXIT STDOUT COMMAND...: one timed run of COMMAND, which must exit
# WANT_EXIT, its output to STDOUT; adds its wall time and peak RSS to the lists of NAME.
timed() {
  local name=$1 want=$2 stdout=$3 start end rc=0
  shift 3
  # What the command before wrote is removed first: the redirection would otherwise empty
  # it within the time measured, and a pane of a hundred thousand repairs (6.5 MB) took
  # about 1.8 ms to let go of on the machine the goals were measured on.
  [[ $stdout == /dev/null ]] || rm -f "$stdout"
  rm -f "$WORK/stderr"
  start=$(now_ns)
  /usr/bin/time -f %M -o "$WORK/rss" "$@" </dev/null >"$stdout" 2>"$WORK/stderr" || rc=$?
  end=$(now_ns)
  if ((rc != want)); then
    head -n 20 "$WORK/stderr" >&2
    die "$name: '$*' exited $rc, expected $want"
  fi
  CMD_TIMES[$name]+=" $(div $((end - start)) 1e9 6)"
  CMD_RSS_LIST[$name]+=" $(tail -n 1 "$WORK/rss")"
}

# in_turns FUNCTION NAME...: REPS repetitions in which `FUNCTION NAME` runs for each NAME,
# first to last in even repetitions and last to first in odd ones; then the medians of
# each NAME's wall time and peak RSS in CMD_S[NAME] and CMD_RSS_KIB[NAME], its fastest
# time in CMD_MIN[NAME].
in_turns() {
  local fn=$1 i j k name
  shift
  local -a names=("$@")
  for name in "${names[@]}"; do CMD_TIMES[$name]="" CMD_RSS_LIST[$name]=""; done
  for ((i = 0; i < REPS; i++)); do
    for ((j = 0; j < ${#names[@]}; j++)); do
      k=$((i % 2 == 0 ? j : ${#names[@]} - 1 - j))
      "$fn" "${names[k]}"
    done
  done
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086 # one number a word
    CMD_S[$name]=$(printf '%s\n' ${CMD_TIMES[$name]} | median)
    # shellcheck disable=SC2086
    CMD_MIN[$name]=$(printf '%s\n' ${CMD_TIMES[$name]} | minimum)
    # shellcheck disable=SC2086
    CMD_RSS_KIB[$name]=$(printf '%s\n' ${CMD_RSS_LIST[$name]} | median)
  done
}

# The cases of the goals: their files, repairs, and the case whose written file theirs
# must equal byte for byte (the same content with CR LF line breaks; a case that is its
# own reference keeps its written file for the others).
declare -A CASE_FILE CASE_BLANKS CASE_REF CASE_UNIT

# full_run NAME: a full run (`--yes`: inspect, back up, write) of a fresh copy of the case's
# file (the copy is not timed), checked: exit status, one log line per repair, the backup
# equal to the original, the written file equal to the reference case's.
full_run() {
  local name=$1 file=${CASE_FILE[$1]} blanks=${CASE_BLANKS[$1]} ref=${CASE_REF[$1]}
  local target=$WORK/saft.xml repairs
  rm -f "$WORK"/saft*
  cp "$file" "$target"
  sync
  warm_up "$file"
  timed "$name" $((blanks > 0 ? 1 : 0)) "$WORK/stdout" "$CLI" --yes "$target"
  repairs=$(grep -c '(UnitOfMeasure): "' "$WORK/stdout" || true)
  ((repairs == blanks)) || die "$name: $repairs unit repairs logged, expected $blanks"
  cmp -s "$file" "$WORK"/saft_*.bak_xml || die "$name: the backup differs from the original"
  if [[ $ref == "$name" ]]; then
    # "" -> "Un": two characters a repair
    (($(file_size "$target") == $(file_size "$file") + 2 * ${CASE_UNIT[$name]} * blanks)) ||
      die "$name: the written file does not have the expected size"
    mv "$target" "$WORK/written-$name.xml"
  else
    cmp -s "$target" "$WORK/written-$ref.xml" ||
      die "$name: the written file differs from that of $ref (the same content, CR LF)"
  fi
  rm -f "$WORK"/saft*
  sync
}

# report_run NAME: a dry run of the report's file, with `--report` for report-on.
report_run() {
  local name=$1 file=${CASE_FILE[report]}
  warm_up "$file"
  if [[ $name == report-on ]]; then
    rm -f "$WORK/report.json"
    timed "$name" 1 "$WORK/stdout" "$CLI" --yes --dry-run --report "$WORK/report.json" "$file"
    grep -q "^    \"repairs\": $REPORT_BLANKS,\$" "$WORK/report.json" ||
      die "the report does not count $REPORT_BLANKS repairs"
    REPORT_BYTES=$(file_size "$WORK/report.json")
    rm -f "$WORK/report.json"
  else
    timed "$name" 1 "$WORK/stdout" "$CLI" --yes --dry-run "$file"
  fi
  sync
}

# clean_read NAME: the run of a file without defects (clean-run), or the file read once
# from the page cache (cat).
clean_read() {
  local file=${CASE_FILE[clean]}
  warm_up "$file"
  if [[ $1 == cat ]]; then
    timed cat 0 /dev/null cat "$file"
  else
    timed "$1" 0 "$WORK/stdout" "$CLI" --yes "$file"
    tail -n 1 "$WORK/stdout" | grep -q 'Ficheiro sem erros!' ||
      die "the run of the file without defects did not end with 'Ficheiro sem erros!'"
  fi
}

# verdict VALUE LIMIT: "met" when VALUE <= LIMIT.
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "met" : "NOT MET") }'; }

# goal LABEL VALUE LIMIT: a goal's row, its ratio, limit and verdict.
goal() { row "$1" "$2" "<= $3  $(verdict "$2" "$3")"; }

build
mkdir -p "$WORK"

main_file=$(generate saft "$SIZE_MB" "$BLANKS" cp1252)
measure main "$main_file" $((BLANKS > 0 ? 1 : 0)) "$BLANKS"

if [[ $EXTRA == 1 ]]; then
  clean_file=$(generate saft "$SIZE_MB" 0 cp1252)
  measure clean "$clean_file" 0 0
  utf8_file=$(generate saft "$SIZE_MB" "$BLANKS" utf8bom)
  measure utf8 "$utf8_file" $((BLANKS > 0 ? 1 : 0)) "$BLANKS"
  # Growth: half the file with the same repairs, and the same file with 100 times as many.
  half_file=$(generate saft $((SIZE_MB / 2)) "$BLANKS" cp1252)
  measure half "$half_file" $((BLANKS > 0 ? 1 : 0)) "$BLANKS"
  many_file=$(generate saft "$SIZE_MB" $((BLANKS * 100)) cp1252)
  measure many "$many_file" 1 $((BLANKS * 100))
fi

if [[ $SCHEMA == 1 ]]; then
  # The schema check's baseline: libxml2's bare streaming parse (xmllint, Debian's
  # libxml2-utils) of a file that the official schema accepts, control totals included.
  command -v xmllint >/dev/null || die "xmllint is missing (Debian package 'libxml2-utils')"
  valid_file=$(generate valid "$SIZE_MB" 0 cp1252 --schema-valid)
  # The check that verifax-cli runs, in turns with it: the file is valid, so exit 0.
  measure_side_by_side "$valid_file" xmllint "xmllint --stream --noout" \
    check "$CLI --check-only"
  # A --check run against its parts: the same run as the main figure's with the check
  # after it, and the check alone of the file that run writes. The file keeps a problem
  # for the schema (its certificate number is 3301/AT, which the run requires and the
  # schema does not take as a whole number), so both exit with 3.
  measure main_check "$main_file" 3 "$BLANKS" --check
  cp "$main_file" "$WORK/saft.xml"
  "$CLI" --yes "$WORK/saft.xml" >/dev/null </dev/null || [[ $? == 1 ]] ||
    die "the run that writes the file to check failed"
  mv "$WORK/saft.xml" "$WORK/written.xml"
  rm -f "$WORK"/saft*
  CMD_EXIT[check_written]=3
  measure_side_by_side "$WORK/written.xml" check_written "$CLI --check-only"
  rm -f "$WORK/written.xml"
fi


if [[ $GOALS == 1 ]]; then
  # 1. Other line breaks and encodings against the same content with CR LF. A UTF-16 file
  # holds two bytes a character: it is made of half the size, to weigh about the same.
  half_mb=$(((SIZE_MB + 1) / 2))
  add_case() { # NAME FILE REFERENCE BYTES_A_CHARACTER
    CASE_FILE[$1]=$2 CASE_BLANKS[$1]=$BLANKS CASE_REF[$1]=$3 CASE_UNIT[$1]=$4
  }
  add_case cp1252-crlf "$main_file" cp1252-crlf 1
  add_case cp1252-lf "$(generate saft-lf "$SIZE_MB" "$BLANKS" cp1252 --lf)" cp1252-crlf 1
  add_case cp1252-mixed "$(generate saft-mixed "$SIZE_MB" "$BLANKS" cp1252 --mixed)" cp1252-crlf 1
  add_case utf8-crlf "$(generate saft "$SIZE_MB" "$BLANKS" utf8bom)" utf8-crlf 1
  add_case utf8-lf "$(generate saft-lf "$SIZE_MB" "$BLANKS" utf8bom --lf)" utf8-crlf 1
  add_case utf16-crlf "$(generate saft "$half_mb" "$BLANKS" utf16le)" utf16-crlf 2
  add_case utf16-lf "$(generate saft-lf "$half_mb" "$BLANKS" utf16le --lf)" utf16-crlf 2
  for c in cp1252-crlf cp1252-lf cp1252-mixed utf8-crlf utf8-lf utf16-crlf utf16-lf; do
    cat "${CASE_FILE[$c]}" >/dev/null
  done
  in_turns full_run cp1252-crlf cp1252-lf cp1252-mixed
  in_turns full_run utf8-crlf utf8-lf
  in_turns full_run utf16-crlf utf16-lf

  # 2. The report of a dry run with many repairs.
  CASE_FILE[report]=$(generate saft "$SIZE_MB" "$REPORT_BLANKS" cp1252)
  cat "${CASE_FILE[report]}" >/dev/null
  in_turns report_run report-off report-on

  # 3. A clean run against reading the file once.
  CASE_FILE[clean]=$(generate saft "$SIZE_MB" 0 cp1252)
  cat "${CASE_FILE[clean]}" >/dev/null
  in_turns clean_read clean-run cat

  # 4. Scale: half the file with the same repairs, the file with a hundred times as many.
  add_case scale-half "$(generate saft "$half_mb" "$BLANKS" cp1252)" scale-half 1
  add_case scale-many "$(generate saft "$SIZE_MB" $((BLANKS * 100)) cp1252)" scale-many 1
  CASE_BLANKS[scale-many]=$((BLANKS * 100))
  add_case scale-main "$main_file" scale-main 1
  cat "${CASE_FILE[scale-half]}" "${CASE_FILE[scale-many]}" >/dev/null
  in_turns full_run scale-main scale-half scale-many
fi
echo
echo "Verifax benchmark: $(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) CPUs," \
  "$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2- | sed 's/^ *//')"
echo "Medians of $REPS repetitions, page cache warm, memory prefaulted: $([[ $WARM == 1 ]] && echo yes || echo no)."
echo
row "figure" "value" "goal"
row "file (Windows-1252, $BLANKS blank units)" "$(div "${SIZE[main]}" 1048576 1) MiB"
row "cp" "$(div "${CP_S[main]}" 1 3) s"
row "verifax-cli --yes" "$(div "${RUN_S[main]}" 1 3) s"
row "run / cp" "$(div "${RUN_S[main]}" "${CP_S[main]}")" "<= 3"
row "run / cp, fastest of each" "$(div "${RUN_MIN[main]}" "${CP_MIN[main]}")"
row "cp, then sync of the copy" "$(div "${CP_SYNC_S[main]}" 1 3) s"
row "run / (cp + sync)" "$(div "${RUN_S[main]}" "${CP_SYNC_S[main]}")"
row "peak RSS" "$(div "${RSS_KIB[main]}" 1024 1) MiB"
row "peak RSS / file size" "$(div "${RSS_KIB[main]}" "$(div "${SIZE[main]}" 1024 6)")" "<= 1.5"

if [[ $EXTRA == 1 ]]; then
  echo
  row "file without defects: cp" "$(div "${CP_S[clean]}" 1 3) s"
  row "file without defects: verifax-cli --yes" "$(div "${RUN_S[clean]}" 1 3) s"
  row "file without defects: run / cp" "$(div "${RUN_S[clean]}" "${CP_S[clean]}")" "<= 1.5"
  row "file without defects: run / cp, fastest" "$(div "${RUN_MIN[clean]}" "${CP_MIN[clean]}")"
  row "file without defects: peak RSS / size" \
    "$(div "${RSS_KIB[clean]}" "$(div "${SIZE[clean]}" 1024 6)")" "<= 1.5"
  echo
  row "UTF-8 (BOM) file" "$(div "${SIZE[utf8]}" 1048576 1) MiB"
  row "UTF-8: cp" "$(div "${CP_S[utf8]}" 1 3) s"
  row "UTF-8: verifax-cli --yes" "$(div "${RUN_S[utf8]}" 1 3) s"
  row "UTF-8: run / cp" "$(div "${RUN_S[utf8]}" "${CP_S[utf8]}")" \
    "within 1.5x of Windows-1252"
  row "UTF-8: peak RSS / file size" "$(div "${RSS_KIB[utf8]}" "$(div "${SIZE[utf8]}" 1024 6)")" \
    "within 1.5x of Windows-1252"
  row "UTF-8 run / Windows-1252 run" "$(div "${RUN_S[utf8]}" "${RUN_S[main]}")" "<= 1.5"
  row "UTF-8 run / Windows-1252 run, fastest" "$(div "${RUN_MIN[utf8]}" "${RUN_MIN[main]}")"
  echo
  row "half the file: verifax-cli --yes" "$(div "${RUN_S[half]}" 1 3) s"
  row "twice the file: time ratio" "$(div "${RUN_S[main]}" "${RUN_S[half]}")" "<= 2.2"
  row "twice the file: time ratio, fastest" "$(div "${RUN_MIN[main]}" "${RUN_MIN[half]}")"
  row "$((BLANKS * 100)) blank units: verifax-cli --yes" "$(div "${RUN_S[many]}" 1 3) s"
  row "100x the repairs: time ratio" "$(div "${RUN_S[many]}" "${RUN_S[main]}")" "<= 1.2"
  row "100x the repairs: time ratio, fastest" "$(div "${RUN_MIN[many]}" "${RUN_MIN[main]}")"
fi

if [[ $SCHEMA == 1 ]]; then
  echo
  row "schema-valid file (Windows-1252)" "$(div "$(file_size "$valid_file")" 1048576 1) MiB"
  row "xmllint --stream --noout" "$(div "${CMD_S[xmllint]}" 1 3) s"
  row "xmllint --stream --noout, fastest" "$(div "${CMD_MIN[xmllint]}" 1 3) s"
  row "xmllint: peak RSS" "$(div "${CMD_RSS_KIB[xmllint]}" 1024 1) MiB"
  row "verifax-cli --check-only" "$(div "${CMD_S[check]}" 1 3) s"
  row "verifax-cli --check-only, fastest" "$(div "${CMD_MIN[check]}" 1 3) s"
  row "check / xmllint" "$(div "${CMD_S[check]}" "${CMD_S[xmllint]}")" "<= 1"
  row "check / xmllint, fastest of each" "$(div "${CMD_MIN[check]}" "${CMD_MIN[xmllint]}")"
  row "check: peak RSS" "$(div "${CMD_RSS_KIB[check]}" 1024 1) MiB" "the file's mapping included"
  echo
  row "verifax-cli --yes --check" "$(div "${RUN_S[main_check]}" 1 3) s"
  row "--check-only of the file it writes" "$(div "${CMD_S[check_written]}" 1 3) s"
  row "--check run / (run + check)" \
    "$(div "${RUN_S[main_check]}" "$(awk -v a="${RUN_S[main]}" -v b="${CMD_S[check_written]}" 'BEGIN { print a + b }')")" \
    "<= 1"
  row "--check run: peak RSS / file size" \
    "$(div "${RSS_KIB[main_check]}" "$(div "${SIZE[main_check]}" 1024 6)")"
fi

if [[ $GOALS == 1 ]]; then
  rss_ratio() { div "${CMD_RSS_KIB[$1]}" "$(div "$(file_size "${CASE_FILE[$1]}")" 1024 6)"; }
  echo
  echo "Goals: medians of $REPS repetitions, each group's commands run in turns."
  echo "1. Full runs (--yes) of other line breaks and encodings, against the same content"
  echo "   with CR LF ($BLANKS repairs; UTF-16 files of $half_mb MiB of text, twice the bytes)"
  for pair in cp1252-lf:cp1252-crlf cp1252-mixed:cp1252-crlf utf8-lf:utf8-crlf \
    utf16-lf:utf16-crlf; do
    a=${pair%%:*} b=${pair##*:}
    row "$b: run, peak RSS / file" "$(div "${CMD_S[$b]}" 1 3) s" "$(rss_ratio "$b")"
    row "$a: run, peak RSS / file" "$(div "${CMD_S[$a]}" 1 3) s" "$(rss_ratio "$a")"
    goal "$a / $b: time" "$(div "${CMD_S[$a]}" "${CMD_S[$b]}")" 1.2
    row "$a / $b: time, fastest of each" "$(div "${CMD_MIN[$a]}" "${CMD_MIN[$b]}")"
    goal "$a: peak RSS / file size" "$(rss_ratio "$a")" 1.1
  done
  report_mib=$(div "$REPORT_BYTES" 1048576 1)
  report_size_kib=$(div "$(file_size "${CASE_FILE[report]}")" 1024 6)
  echo "2. The report: a dry run with $REPORT_BLANKS repairs" \
    "($(div "$report_size_kib" 1024 1) MiB), with and without --report ($report_mib MiB of JSON)"
  row "dry run" "$(div "${CMD_S[report-off]}" 1 3) s"
  row "dry run --report" "$(div "${CMD_S[report-on]}" 1 3) s"
  goal "--report / without: time" "$(div "${CMD_S[report-on]}" "${CMD_S[report-off]}")" 1.3
  row "--report / without: time, fastest of each" \
    "$(div "${CMD_MIN[report-on]}" "${CMD_MIN[report-off]}")"
  row "dry run: peak RSS / file size" "$(div "${CMD_RSS_KIB[report-off]}" "$report_size_kib")"
  # The report's own buffers, allowed 1 MiB here: its text between writes (64 KiB), the
  # file's stream (256 KiB), the repairs packed on their way to the scratch file and back
  # (256 KiB).
  goal "--report: (peak RSS - 1 MiB) / file size" \
    "$(awk -v r="${CMD_RSS_KIB[report-on]}" -v f="$report_size_kib" \
      'BEGIN { printf "%.2f", (r - 1024) / f }')" 1.1
  echo "3. A run of a file without defects against reading it once (cat FILE >/dev/null)"
  row "cat" "$(div "${CMD_S[cat]}" 1 3) s"
  row "verifax-cli --yes" "$(div "${CMD_S[clean-run]}" 1 3) s"
  goal "run / cat" "$(div "${CMD_S[clean-run]}" "${CMD_S[cat]}")" 3
  row "run / cat, fastest of each" "$(div "${CMD_MIN[clean-run]}" "${CMD_MIN[cat]}")"
  echo "4. Scale: full runs of $SIZE_MB MiB against $half_mb MiB ($BLANKS repairs each), and" \
    "against $SIZE_MB MiB with $((BLANKS * 100)) repairs"
  row "$SIZE_MB MiB, $BLANKS repairs" "$(div "${CMD_S[scale-main]}" 1 3) s"
  row "$half_mb MiB, $BLANKS repairs" "$(div "${CMD_S[scale-half]}" 1 3) s"
  row "$SIZE_MB MiB, $((BLANKS * 100)) repairs" "$(div "${CMD_S[scale-many]}" 1 3) s"
  goal "twice the file: time ratio" "$(div "${CMD_S[scale-main]}" "${CMD_S[scale-half]}")" 2.1
  row "twice the file: time ratio, fastest" \
    "$(div "${CMD_MIN[scale-main]}" "${CMD_MIN[scale-half]}")"
  goal "100x the repairs: time ratio" "$(div "${CMD_S[scale-many]}" "${CMD_S[scale-main]}")" 1.2
  row "100x the repairs: time ratio, fastest" \
    "$(div "${CMD_MIN[scale-many]}" "${CMD_MIN[scale-main]}")"
fi
