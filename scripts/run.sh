#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station on the default suite folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# Without a webcam the station shows the synthetic test picture.
if [[ -z "${SUITE_CAMERA:-}" ]] && ! compgen -G '/dev/video*' > /dev/null; then
  export SUITE_CAMERA=synthetic
fi
exec build/suite/Tessaly "$@"
