#!/usr/bin/env bash
# Runs clang-tidy, with the tree's .clang-tidy files, over the C++ files named, files or folders
# (src, tests and bench when none is), on the default preset's build. A header is checked through
# the files that include it. Exits non-zero on any finding, and when a name leads to no file to
# check. Usage: scripts/tidy.sh [--list] [FILE|FOLDER...]
#   --list: only print the files that would be checked, from the build as it stands.
# TIDY_BUILD_DIR: the build to take the compile commands from (default build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=${TIDY_BUILD_DIR:-build/default}
list_only=false
if [ "${1:-}" = --list ]; then
    list_only=true
    shift
fi
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(src tests bench)

if ! $list_only; then
    . scripts/install-deps.sh
    install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${TIDY_PACKAGES[@]}"
    cmake --preset default >/dev/null
    # Moc files and generated headers must exist before their users can be analysed.
    cmake --build --preset default -j "$(nproc)"
fi

# Every file the build compiles, absolute; tests/layering holds a file that must not compile.
compiled=$(python3 -c '
import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.normpath(os.path.join(entry["directory"], entry["file"])))
' "$build/compile_commands.json" | grep -v "^$top/tests/layering/" | sort -u)

selected=()
for name in "${names[@]}"; do
    [ -e "$name" ] || { echo "tidy.sh: $name: no such file or folder" >&2; exit 2; }
    path=$(realpath -- "$name")
    if [ -d "$path" ]; then
        mapfile -t found < <(awk -v top="$path/" 'index($0, top) == 1' <<<"$compiled")
    elif grep -q -F -x -- "$path" <<<"$compiled"; then
        found=("$path")
    else
        # A header: the compiled files that include it by its name.
        base=$(basename -- "$path")
        mapfile -t found < <(while read -r file; do
            grep -l -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]([^\">]*/)?${base//./\\.}[\">]" \
                -- "$file" || true
        done <<<"$compiled")
    fi
    if [ ${#found[@]} -eq 0 ]; then
        echo "tidy.sh: $name: nothing the build compiles is there" >&2
        exit 2
    fi
    selected+=("${found[@]}")
done
mapfile -t selected < <(printf '%s\n' "${selected[@]}" | sort -u)

if $list_only; then
    printf '%s\n' "${selected[@]#"$top/"}"
    exit 0
fi
# Each file as a whole-name pattern of its own, so no character of a name is read as a regex.
patterns=()
for file in "${selected[@]}"; do
    patterns+=("^$(printf '%s' "$file" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$")
done
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${patterns[@]}"
