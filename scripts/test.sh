#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Widget tests run offscreen; the
# whole run is under Xvfb for the tests that need a real X display. The server never resets:
# by default it resets whenever its last client leaves, and a program starting just then may
# fail to connect.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/start-cups.sh
cd build
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$(nproc)"
