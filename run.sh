#!/usr/bin/env bash
# Installs what is missing, builds, prepares a data folder with the demo company and starts telvar.
#   ./run.sh                      start the program (creates the data folder on first use)
#   ./run.sh --install-only DIR   only create a ready data folder in DIR (and its VornSoft.ini)
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
exec build/app/telvar/telvar "$@"
