#!/usr/bin/env bash
# Runs clang-tidy, with the tree's .clang-tidy files, over the C++ files of the folders named
# (src, tests and bench when none is), on the default preset's build. Exits non-zero on any
# finding. Usage: scripts/tidy.sh [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install-deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${TIDY_PACKAGES[@]}"
cmake --preset default >/dev/null
# Moc files and generated headers must exist before their users can be analysed.
cmake --build --preset default -j "$(nproc)"
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(src tests bench)
# tests/layering holds a file that must not compile.
pattern="^$(pwd)/(?!tests/layering/)($(IFS='|'; echo "${folders[*]}"))/"
run-clang-tidy -quiet -p build/default -j "$(nproc)" "$pattern"
