#!/usr/bin/env bash
# verifax-gen-saft --schema-valid writes files that the authority's schema (XSD 1.1, checked
# with Debian's python3-xmlschema) accepts and whose control totals add up, in both
# encodings and line ends; its default output is refused (its certificate number has the
# "/AT" form that the program wants and the schema does not).
#
# Usage: gen_saft_schema_valid.sh GENERATOR XSD
# Exit status 77 (skipped) where the schema or python3-xmlschema is absent.
set -euo pipefail
gen=$1
xsd=$2
python=/usr/bin/python3

if [[ ! -f $xsd ]]; then
  echo "skipped: the authority's schema is not at $xsd (../shared beside the checkout)"
  exit 77
fi
if ! "$python" -c 'import xmlschema' 2>/dev/null; then
  echo "skipped: Debian's python3-xmlschema is not installed (scripts/install-deps.sh)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" --schema-valid --size 160K -o "$work/cp1252-crlf.xml"
"$gen" --schema-valid --size 160K --encoding utf8bom --lf --seed 7 -o "$work/utf8-lf.xml"
"$gen" --size 40K -o "$work/default.xml" >/dev/null
"$python" "$(dirname "$0")/check_saft.py" "$xsd" \
  --valid "$work/cp1252-crlf.xml" "$work/utf8-lf.xml" --invalid "$work/default.xml"
