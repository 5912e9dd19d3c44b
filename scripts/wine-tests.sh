#!/usr/bin/env bash
# Runs the windows preset's tests under Wine (the preset must be built). A private Wine prefix under
# the build folder; three drives mapped as CD-ROM drives for the service tests:
#   D:  a plain folder, the tests' disc
#   E:  the fault file system over a folder, with a plan the tests write
#   F:  a drive without a disc (its folder does not exist)
#   G:  a plain folder as a fixed drive (Wine's type for a folder it has no other word for)
# and a folder of Unix symbolic links, which Wine shows as reparse points (it cannot make Windows
# ones). Wine reads a drive's label from ".windows-label" in its root as the server starts.
# Wine gives DRIVE_CDROM to a dosdevices link only when HKLM\Software\Wine\Drives says "cdrom" as
# its server starts, so the registry is written and the server restarted before the links count.
#   scripts/wine-tests.sh [ctest arguments...]
#   scripts/wine-tests.sh --exec COMMAND...   runs COMMAND in that setting instead (to debug)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build/windows"
[ -d "$build" ] || { echo "build the windows preset first" >&2; exit 2; }

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Non-ASCII names need a UTF-8 locale; no window may ever open.
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY LC_ALL

drives="$build/wine-drives"
disc="$drives/disc"
faultSource="$drives/fault-source"
faultMount="$drives/fault-mount"
plan="$drives/fault-plan"
faultfs="$build/host/faultfs"
faultPid=
log="$build/wine-tests.log"

# The tests reach the folders behind the drives through Z:, which is "/".
winePath() { printf 'Z:%s' "${1//\//\\}"; }

cleanup() {
    wineserver -k 2>/dev/null || true
    if mountpoint -q "$faultMount" 2>/dev/null; then
        fusermount3 -u "$faultMount" 2>/dev/null || fusermount3 -uz "$faultMount" 2>/dev/null || true
    fi
    if [ -n "$faultPid" ]; then
        kill "$faultPid" 2>/dev/null || true
        wait "$faultPid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A stale server of this prefix (an earlier run that was killed) would keep the old drives.
wineserver -k 2>/dev/null || true

# The fault file system is a Linux program: built here with the host compiler when stale.
mkdir -p "$build/host"
faultfsSources=(tests/faultfs/faultfs.cpp tests/faultfs/Plan.cpp tests/faultfs/Pacer.cpp)
stale=false
[ -x "$faultfs" ] || stale=true
for source in "${faultfsSources[@]}" tests/faultfs/Plan.h tests/faultfs/Pacer.h; do
    if [ "$source" -nt "$faultfs" ]; then stale=true; fi
done
if $stale; then
    # shellcheck disable=SC2046
    g++ -std=c++20 -O1 -o "$faultfs" "${faultfsSources[@]}" \
        -Itests/faultfs $(pkg-config --cflags --libs fuse3)
fi

if mountpoint -q "$faultMount" 2>/dev/null; then
    fusermount3 -u "$faultMount" || fusermount3 -uz "$faultMount"
fi
rm -rf "$drives"
mkdir -p "$disc" "$faultSource" "$faultMount"
: >"$plan"
label="VELLORAN TEST"
printf '%s\n' "$label" >"$disc/.windows-label"
links="$drives/links"
mkdir -p "$links/real" "$links/outside" "$links/rescue"
echo text >"$links/real/file.txt"
ln -s real "$links/dirlink"
ln -s ../outside "$links/rescue/escape"
"$faultfs" "$faultSource" "$faultMount" --plan "$plan" -f >>"$log" 2>&1 &
faultPid=$!
for _ in $(seq 100); do
    mountpoint -q "$faultMount" && break
    kill -0 "$faultPid" 2>/dev/null || { echo "faultfs did not start; see $log" >&2; exit 1; }
    sleep 0.05
done
mountpoint -q "$faultMount" || { echo "faultfs did not mount" >&2; exit 1; }

# The prefix and its drive types are made once (the first Wine program makes the prefix), with
# the server stopped after so that the next one reads them.
if [ "$(grep -cE '^"[def]:"="cdrom"' "$WINEPREFIX/system.reg" 2>/dev/null)" != 3 ]; then
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n"d:"="cdrom"\r\n"e:"="cdrom"\r\n"f:"="cdrom"\r\n' \
        >"$drives/drives.reg"
    wine reg import "$(winePath "$drives/drives.reg")" >>"$log" 2>&1
    wineserver -w
fi

ln -sfn "$disc" "$WINEPREFIX/dosdevices/d:"
ln -sfn "$faultMount" "$WINEPREFIX/dosdevices/e:"
ln -sfn "$drives/no-disc" "$WINEPREFIX/dosdevices/f:"
mkdir -p "$drives/fixed"
ln -sfn "$drives/fixed" "$WINEPREFIX/dosdevices/g:"

export VELLORAN_WINE_DISC_DRIVE='D:\'
export VELLORAN_WINE_DISC_SOURCE="$(winePath "$disc")\\"
export VELLORAN_WINE_DISC_LABEL="$label"
export VELLORAN_WINE_FAULT_DRIVE='E:\'
export VELLORAN_WINE_FAULT_SOURCE="$(winePath "$faultSource")\\"
export VELLORAN_WINE_FAULT_PLAN="$(winePath "$plan")"
export VELLORAN_WINE_EMPTY_DRIVE='F:\'
export VELLORAN_WINE_FIXED_DRIVE='G:\'
export VELLORAN_WINE_FIXED_SOURCE="$(winePath "$drives/fixed")\\"
export VELLORAN_WINE_LINKS="$(winePath "$links")\\"
export WINEPATH=
# The command-line tests compare with the Linux program's report over the same folder, mounted
# by the fault file system.
export VELLORAN_FAULTFS="$faultfs"
if [ -x "$root/build/default/src/velloran" ]; then
    export VELLORAN_LINUX_PROGRAM="$root/build/default/src/velloran"
fi

# A persistent server, and one program run to bring it up: else ctest waits on pipes that the
# server started by the first test keeps open.
wineserver -p
wine cmd /c exit >>"$log" 2>&1

if [ "${1:-}" = --exec ]; then
    shift
    "$@"
else
    # A generous bound per test: only a hang (a Wine pipe never closed) comes near it. A Wine
    # program that dies as it starts gets another go from scripts/wine-run, the emulator.
    ctest --preset windows -j 2 --timeout 300 "$@"
fi
