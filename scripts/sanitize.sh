#!/usr/bin/env bash
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/ and
# runs every test under them, as scripts/test.sh does for the normal build. Any report of
# either sanitizer ends the process that made it, so the test fails. Arguments go to ctest
# (for example -R Ipc). Not part of CI: it takes several times as long as the normal run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON \
  -DSUITE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize --parallel "$(nproc)"
bash scripts/start-cups.sh
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks of the libraries in lsan.supp (fonts, the OpenGL driver, the desktop bus, the web
# engine) are theirs.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
cd build-sanitize
run() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --parallel "$(nproc)" "$@"
}
# The web engine (Chromium) frees some of its own objects through a base of another size; the
# tests that open the login browser run without that one check, every other check stays on.
browser='^QuorvikBrowser\.'
if [ $# -gt 0 ]; then
  run "$@"
  exit
fi
status=0
run -E "$browser" || status=1
ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0" run -R "$browser" || status=1
exit $status
