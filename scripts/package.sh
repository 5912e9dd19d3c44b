#!/usr/bin/env bash
# Installs what building the program and its Debian package need, then builds the package preset
# and makes build/package/velloran_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install-deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
cmake --workflow --preset package
ls build/package/velloran_*.deb
