#!/usr/bin/env bash
# Runs the whole test suite of the build folder given as $1, headless: the
# tests that open windows get a virtual X display of their own.
set -euo pipefail
build=${1:-build}
# One test at a time: the end-to-end tests drive real programs on one X
# server and time what they see, and the GL tests already use every core.
jobs=${TEST_JOBS:-1}
# Used only by sanitizer builds: leaks that system libraries keep on purpose.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

ctest_command=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  "${ctest_command[@]}"
else
  # -noreset: see tests/support/virtual_display.cpp.
  xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX -noreset" "${ctest_command[@]}"
fi
