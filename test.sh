#!/usr/bin/env bash
# Installs what the build and every test need, builds with the default preset and runs every test.
#   --preset NAME  build and test with another preset that has tests (asan)
#   --werror       treat compiler warnings as errors, as CI does
set -euo pipefail
cd "$(dirname "$0")"

preset=default
werror=OFF
while [ $# -gt 0 ]; do
    case "$1" in
        --preset) preset="${2:?--preset needs a name}"; shift 2 ;;
        --werror) werror=ON; shift ;;
        *) echo "usage: ./test.sh [--preset default|asan] [--werror]" >&2; exit 2 ;;
    esac
done

. scripts/install-deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# Always given, so a build folder configured once with --werror does not keep it.
cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j 2
