#!/usr/bin/env bash
# Installs what the build and every test need, builds with the default preset and runs every test,
# then does the same for the windows preset (MinGW-w64), whose tests run under Wine.
#   --preset NAME  build and test with another preset that has tests (asan, tsan, or windows alone)
#   --werror       treat compiler warnings as errors, as CI does
set -euo pipefail
cd "$(dirname "$0")"

preset=default
werror=OFF
while [ $# -gt 0 ]; do
    case "$1" in
        --preset) preset="${2:?--preset needs a name}"; shift 2 ;;
        --werror) werror=ON; shift ;;
        *) echo "usage: ./test.sh [--preset default|asan|tsan|windows] [--werror]" >&2; exit 2 ;;
    esac
done

. scripts/install-deps.sh
packages=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
case "$preset" in default | windows) packages+=("${WINDOWS_PACKAGES[@]}") ;; esac
install_packages "${packages[@]}"

build_and_test() {
    # Always given, so a build folder configured once with --werror does not keep it.
    cmake --preset "$1" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" >/dev/null
    cmake --build --preset "$1" -j "$(nproc)"
    if [ "$1" = windows ]; then
        scripts/wine-tests.sh
    else
        ctest --preset "$1" -j 2
    fi
}

build_and_test "$preset"
if [ "$preset" = default ]; then
    build_and_test windows
fi
