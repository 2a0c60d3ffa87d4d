#!/usr/bin/env bash
# The screenshots of tools/screenshots.sh taken from the Windows build, under Wine with the
# fonts a Windows user sees (fonts-wine): docs/windows-*.png, or in the
# folder given. Needs the Windows build of scripts/windows.sh (WIN_BUILD_DIR, default
# build-win).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIN_BUILD_DIR:-build-win}
out=$(realpath -m "${1:-docs}")
exe=$build/tools/screenshots/verifax-screenshots.exe
[[ -f $exe ]] || { echo "screenshots-windows: no $exe; run scripts/windows.sh first" >&2; exit 1; }

QT_WIN=$(scripts/build-qt-windows.sh | tail -n 1)
export QT_WIN
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
wine_ready

# The windows are drawn by the Windows build's own widgets and style on Qt's offscreen
# platform (the windows platform waits for a window manager that Xvfb does not have), with
# Wine's Windows fonts. Wine hands no QT_* variable to Windows programs, but takes the
# variables of its registry's environment key.
"$WINE" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(winepath -w /usr/share/wine/fonts)" /f \
  >/dev/null 2>&1

# The sample of tools/screenshots.sh: a malformed postal code (company and customer), an
# invalid company tax number, an unaccepted tax code and a blank unit of measure.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shots" "$out"
sed -e 's|<PostalCode>1000-001</PostalCode>|<PostalCode>100-001</PostalCode>|' \
    -e 's|<UnitOfMeasure>Kg</UnitOfMeasure>|<UnitOfMeasure></UnitOfMeasure>|' \
    tests/fixtures/cli_questions.xml >"$work/saft.xml"

xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" timeout 120 \
  "$WINE" "$exe" -platform "${SCREENSHOT_PLATFORM:-offscreen}" "$(winepath -w "$work/shots")" \
  "$(winepath -w "$work/saft.xml")"
for shot in main-window confirmation company-dialog tax-dialog; do
  cp "$work/shots/$shot.png" "$out/windows-$shot.png"
done
echo "screenshots-windows: $out/windows-{main-window,confirmation,company-dialog,tax-dialog}.png"
