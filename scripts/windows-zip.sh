#!/usr/bin/env bash
# Makes build/windows-release/velloran-<version>-windows-x64.zip: the command-line check for
# Windows (velloran-cli.exe, cross-built with MinGW-w64 and linked statically, so no DLL goes
# with it), a short text of how to use it and the licence (LICENSE), in a folder of the zip's
# name.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install-deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${ZIP_PACKAGES[@]}"

cmake --preset windows-release >/dev/null
cmake --build --preset windows-release -j "$(nproc)"

build=build/windows-release
version=$(sed -n 's/^project(Velloran VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
name="velloran-$version-windows-x64"
stage="$build/zip"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/$name"
cp "$build/src/velloran-cli.exe" "$stage/$name/"
# Notepad reads CRLF line ends.
sed 's/$/\r/' packaging/windows/README.txt >"$stage/$name/README.txt"
# The GPL's text goes with the program, as it asks.
cp LICENSE "$stage/$name/LICENSE"
(cd "$stage" && zip -q -X -r "../$name.zip" "$name")
rm -rf "$stage"
echo "$build/$name.zip"
