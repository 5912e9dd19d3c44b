#!/usr/bin/env bash
# Makes the Windows zip (scripts/windows-zip.sh), unpacks it into an empty folder and runs the
# program from there under Wine, in the drives scripts/wine-tests.sh maps (the windows preset
# must be built): --help, --list-drives and a check of D:. A DLL the program needs and the zip
# lacks makes it fail to start.
set -euo pipefail
cd "$(dirname "$0")/.."
zip=$(scripts/windows-zip.sh | tail -n 1)
name=$(basename "$zip" .zip)
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
unzip -q "$zip" -d "$empty"
found=$(cd "$empty" && find . -mindepth 1 | sort | tr '\n' ' ')
expected="./$name ./$name/LICENSE ./$name/README.txt ./$name/velloran-cli.exe "
[ "$found" = "$expected" ] || { echo "the zip holds: $found" >&2; exit 1; }
cmp -s LICENSE "$empty/$name/LICENSE" || { echo "the zip's LICENSE is not the GPL's text" >&2; exit 1; }

export VELLORAN_ZIP_FOLDER="$empty/$name"
scripts/wine-tests.sh --exec bash -euo pipefail -c '
    cd "$VELLORAN_ZIP_FOLDER"
    wine velloran-cli.exe --help | grep -q -- "--check DRIVE"
    wine velloran-cli.exe --list-drives
    disc=$(printf "%s" "${VELLORAN_WINE_DISC_SOURCE#Z:}" | tr "\\\\" /)
    printf "from the zip\n" >"$disc/zip-check.txt"
    trap "rm -f \"$disc/zip-check.txt\"" EXIT
    wine velloran-cli.exe --check D: --report "Z:${PWD//\//\\}\\report.json"
    grep -q "\"end\": \"normal\"" report.json
    grep -q "zip-check.txt" report.json
    echo "the program from $VELLORAN_ZIP_FOLDER checked D:"
'
