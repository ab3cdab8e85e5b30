#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station on the default suite folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/suite/Tessaly "$@"
