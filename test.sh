#!/usr/bin/env bash
# Installs what the build and every test need, builds with the default preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
ctest --preset default -j 2
