#!/usr/bin/env bash
# What scripts/tidy.sh would check for the names it is given: a file, a folder, a header (through
# the files that include it); and a name that leads to nothing is an error, not a clean pass.
# Usage: tidy-selection-test.sh BUILD_DIR
set -uo pipefail
export TIDY_BUILD_DIR=$1
cd "$(dirname "$0")/../.."
failures=0

# expect NAME... -- the lines `tidy.sh --list NAME...` must print (in any order).
expect() {
    local names=() wanted=()
    while [ "$1" != -- ]; do names+=("$1"); shift; done
    shift
    wanted=("$@")
    local got
    got=$(scripts/tidy.sh --list "${names[@]}" 2>&1)
    if [ "$got" != "$(printf '%s\n' "${wanted[@]}" | sort -u)" ]; then
        printf 'FAIL: tidy.sh --list %s\n  got:\n%s\n  wanted:\n%s\n' "${names[*]}" "$got" \
            "$(printf '%s\n' "${wanted[@]}")"
        failures=$((failures + 1))
    fi
}

# includes WANTED NAME...: `tidy.sh --list NAME...` prints WANTED among its lines.
includes() {
    local wanted=$1
    shift
    if ! grep -q -x -F -- "$wanted" <<<"$(scripts/tidy.sh --list "$@")"; then
        printf 'FAIL: tidy.sh --list %s does not check %s\n' "$*" "$wanted"
        failures=$((failures + 1))
    fi
}

# excludes UNWANTED NAME...: `tidy.sh --list NAME...` does not print UNWANTED.
excludes() {
    local unwanted=$1
    shift
    if grep -q -x -F -- "$unwanted" <<<"$(scripts/tidy.sh --list "$@")"; then
        printf 'FAIL: tidy.sh --list %s checks %s\n' "$*" "$unwanted"
        failures=$((failures + 1))
    fi
}

# refuses NAME: `tidy.sh --list NAME` fails, naming it.
refuses() {
    local out
    if out=$(scripts/tidy.sh --list "$1" 2>&1) || ! grep -q -F -- "$1" <<<"$out"; then
        printf 'FAIL: tidy.sh --list %s passed or did not name it: %s\n' "$1" "$out"
        failures=$((failures + 1))
    fi
}

expect src/app/CommandLine.cpp -- src/app/CommandLine.cpp
expect "$(pwd)/src/app/CommandLine.cpp" ./src/model/RunRecord.cpp -- \
    src/app/CommandLine.cpp src/model/RunRecord.cpp
includes src/app/main.cpp src/app/CommandLine.h
includes tests/unit/CommandLineTest.cpp src/app/CommandLine.h
excludes src/model/RunRecord.cpp src/app/CommandLine.h
includes src/app/ReportSinkPosix.cpp src/app
includes src/app/ReportSinkPosix.cpp src/app/
# Only the presets with the benchmark compile it (asan's does not).
if grep -q -F '/bench/main.cpp"' "$TIDY_BUILD_DIR/compile_commands.json"; then
    includes bench/main.cpp bench
fi
refuses src/app/NoSuchFile.cpp
refuses tests/layering
refuses src/resources

[ "$failures" -eq 0 ] && echo "every selection as expected"
exit $((failures != 0))
