#!/usr/bin/env bash
# Runs a command against the Wine prefix with one wineserver and one desktop kept for the
# whole of it (wine_server_start in scripts/wine-env.sh says why), and ends them afterwards
# however the command ends. Its exit status is the command's.
#
# Usage: xvfb-run -a scripts/wine-session.sh COMMAND [ARG...]
# Environment: as scripts/wine-env.sh (WINEPREFIX, QT_WIN).
set -euo pipefail
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/wine-env.sh"
wine_server_start
trap wine_server_stop EXIT
"$@"
