#!/usr/bin/env bash
# The whole suite (unit, GUI and server tests) under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, built into build-asan/ (or $QUORVEX_BUILD_DIR). Leaks inside system libraries are
# suppressed by tests/common/lsan_system.supp; arguments go to ctest as with scripts/test.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export QUORVEX_BUILD_DIR=${QUORVEX_BUILD_DIR:-$top/build-asan}
export QUORVEX_CMAKE_ARGS="-DQUORVEX_ASAN=ON -DQUORVEX_BENCH=OFF ${QUORVEX_CMAKE_ARGS:-}"
exec "$top/scripts/test.sh" "$@"
