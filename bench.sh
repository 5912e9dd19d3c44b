#!/usr/bin/env bash
# Installs what the build needs, builds the release preset and runs the benchmark, which prints
# one "name: value" line per figure. Arguments go to velloran_bench (try --help).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps.sh
# FUSE for the throttled check, whose tree the fault file system serves (skipped without it).
install_packages "${BUILD_PACKAGES[@]}" libfuse3-dev fuse3
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target velloran_bench
# The trees go in a folder of our own, removed whatever way the run ends.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/velloran-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
TMPDIR="$scratch" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" build/release/bench/velloran_bench "$@"
