#!/usr/bin/env bash
# Installs what Velloran needs, builds it with the release preset and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-deps.sh
install_packages "${BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release --target velloran
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Velloran is a desktop program and found no display: run it in a desktop session, or as xvfb-run ./run.sh"
    exit 1
fi
exec build/release/src/velloran
