#!/usr/bin/env bash
# Runs the desktop program under Xvfb on a sample SAF-T file, answering its windows as a
# user would, and saves screenshots in docs/ (or the folder given): the confirmation,
# the company data dialog, the tax rate dialog and the main window after the run and the
# check of the file it wrote; and, where ../shared/saft-samples is there, the main window
# after "Verificar" on a real sample with problems and a warning (check.png).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
out=$(realpath -m "${1:-docs}")

scripts/install-deps.sh
BUILD_DIR="$BUILD_DIR" scripts/build.sh

# The sample: a malformed postal code (company and customer), an invalid company tax
# number, an unaccepted tax code and a blank unit of measure.
work="${TMPDIR:-/tmp}/verifax-exemplo"
rm -rf "$work"
mkdir -p "$work" "$out"
trap 'rm -rf "$work"' EXIT
sed -e 's|<PostalCode>1000-001</PostalCode>|<PostalCode>100-001</PostalCode>|' \
    -e 's|<UnitOfMeasure>Kg</UnitOfMeasure>|<UnitOfMeasure></UnitOfMeasure>|' \
    tests/fixtures/cli_questions.xml >"$work/saft.xml"

# The real sample: declared UTF-8, written in Windows-1252, ledger lines naming accounts
# that GeneralLedgerAccounts does not hold. A copy, so that the sample stays as it is.
check_sample=../shared/saft-samples/antonioalmeida-saftapi-primavera-saf-t-utf8-declared-cp1252.xml
check_args=()
if [[ -f $check_sample ]]; then
  cp "$check_sample" "$work/$(basename "$check_sample")"
  check_args=("$work/$(basename "$check_sample")")
else
  echo "screenshots: no $check_sample; check.png is not taken" >&2
fi

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$BUILD_DIR/tools/screenshots/verifax-screenshots" "$out" "$work/saft.xml" "${check_args[@]}"
