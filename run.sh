#!/usr/bin/env bash
# Installs what is missing, builds, prepares a data folder with the demo company and starts telvar.
#   ./run.sh                      start the program (creates the data folder on first use)
#   ./run.sh --install-only DIR   only create a ready data folder in DIR (and its VornSoft.ini)
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
# First start on this machine: no data folder configured yet, so one is installed (with the demo
# company) in ~/ZiruduvDatos through the program's own installation.
if [ "${1:-}" != "--install-only" ]; then
  ini="${VORNSOFT_ROOT:-$HOME}/Vorn/VornSoft.ini"
  if ! grep -q '^DirGes=' "$ini" 2>/dev/null; then
    datos="${TELVAR_DATOS:-$HOME/ZiruduvDatos}"
    if [ ! -e "$datos/Acceso.mdb" ]; then
      build/app/telvar/telvar --install-only "$datos"
    fi
  fi
fi
exec build/app/telvar/telvar "$@"
