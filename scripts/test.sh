#!/usr/bin/env bash
# The test entry point: installs what is missing, builds, starts a sandbox MariaDB server and runs all of CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# shellcheck disable=SC2086  # QUORVEX_CMAKE_ARGS holds several cmake options
"$top/scripts/build.sh" ${QUORVEX_CMAKE_ARGS:-}
build=${QUORVEX_BUILD_DIR:-$top/build}

sandbox=$(mktemp -d /tmp/quorvex-sandbox.XXXXXX)
cleanup() { "$top/scripts/sandbox_server.sh" stop "$sandbox" || true; rm -rf "$sandbox"; }
trap cleanup EXIT
eval "$("$top/scripts/sandbox_server.sh" start "$sandbox")"

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
