#!/usr/bin/env bash
# The Windows command-line check as a user runs it, under Wine in the setting scripts/wine-tests.sh
# makes: D: a plain folder, E: the fault file system, F: a drive without a disc.
#   command-line-test.sh PROGRAM WINE CASE
# CASE is one of the functions named case_* below. Outside that setting the test is skipped
# (exit 77), or fails under CI=true. The cases change what the drives hold, so ctest runs them
# alone.
set -euo pipefail
program=$1
wine=$2
case=$3
here="$(cd "$(dirname "$0")" && pwd)"
wineRun="$here/../../scripts/wine-run"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    [ "${CI:-}" = true ] && fail "cannot run here: $1"
    echo "skipped: $1"
    exit 77
}
[ -n "${VELLORAN_WINE_DISC_SOURCE:-}" ] && [ -n "${VELLORAN_WINE_FAULT_PLAN:-}" ] ||
    skip "no drives mapped for the tests (scripts/wine-tests.sh)"

# "Z:\a\b\" <-> "/a/b": Wine's Z: is the Unix root.
unixPath() {
    local path=${1#Z:}
    path=${path//\\//}
    printf '%s' "${path%/}"
}
winePath() { printf 'Z:%s' "${1//\//\\}"; }

disc=$(unixPath "$VELLORAN_WINE_DISC_SOURCE")
faultSource=$(unixPath "$VELLORAN_WINE_FAULT_SOURCE")
plan=$(unixPath "$VELLORAN_WINE_FAULT_PLAN")
label=$VELLORAN_WINE_DISC_LABEL
work=$(mktemp -d)
placed=()
mounted=
faultPid=

cleanup() {
    if [ -n "$mounted" ]; then
        fusermount3 -u "$mounted" 2>/dev/null || fusermount3 -uz "$mounted" 2>/dev/null || true
    fi
    if [ -n "$faultPid" ]; then
        kill "$faultPid" 2>/dev/null || true
        wait "$faultPid" 2>/dev/null || true
    fi
    for path in "${placed[@]}"; do
        rm -rf "$path"
    done
    : >"$plan"
    rm -rf "$work"
}
trap cleanup EXIT

# place ROOT NAME SIZE|-TEXT: a file on a drive's folder, removed after the test. SIZE bytes of
# a pattern that differs at every block, or the TEXT after "-".
place() {
    local file="$1/$2"
    mkdir -p "$(dirname "$file")"
    case "$3" in
    -*) printf '%s' "${3#-}" >"$file" ;;
    *) head -c "$3" < <(for ((i = 0; ; i++)); do printf '%08d%s' "$i" "$2"; done) >"$file" ;;
    esac
    placed+=("$1/${2%%/*}")
}

# Sets the fault plan; the file system rereads it when it changes.
setPlan() { printf '%s' "$1" >"$plan.new" && mv "$plan.new" "$plan"; }

# run ARGS...: the program under Wine; sets status, and out and err files.
run() {
    set +e
    "$wineRun" "$wine" "$program" "$@" >"$work/out" 2>"$work/err"
    status=$?
    set -e
}

expectStatus() {
    [ "$status" -eq "$1" ] || fail "exit status $status, not $1, for ${2:-the run}; stderr: $(cat "$work/err")"
}

# expectJson FILE FILTER EXPECTED: jq's compact output of FILTER over FILE.
expectJson() {
    local got
    got=$(jq -c "$2" "$1") || fail "$1 is no JSON report"
    [ "$got" = "$3" ] || fail "$2 of $1:
  got      $got
  expected $3"
}

# A tree on D: of several folders, a Japanese name, an empty file and files of many blocks.
discTree() {
    place "$disc" readme.txt -"read me first"
    place "$disc" "データ/写真 1.bin" 70001
    place "$disc" sub/deeper/empty.txt -""
    place "$disc" sub/big.bin 300000
}

# On E:, read errors in two files, one of them in two places, and a file that cannot be opened.
# The checks read 4096 bytes at a time: the Windows services read whole units of at least that
# much, and a block smaller than the unit fails with the unit's fault.
faultTree() {
    place "$faultSource" good.bin 10000
    place "$faultSource" sub/deep.bin 5000
    place "$faultSource" bad1.bin 20480
    place "$faultSource" bad2.bin 16384
    place "$faultSource" locked.txt -"locked"
    setPlan "eio bad1.bin 8200 8300
eio bad2.bin 4097 4097
eio bad2.bin 12300 12300
openerr locked.txt 13
"
}

case_usage() {
    # Each line: the arguments of one bad call (a "|" between them).
    local calls=(
        ""
        "--check"
        "--bogus"
        "--check|D:|--block-size|0"
        "--check|D:|--block-size|67108865"
        "--check|D:|--format|xml"
        "--check|D:|--report"
        "--check|D:|--report|--format|json"
        "--list-drives|--check|D:"
        "--check|D:|--check|E:"
        "--check|D:|E:|--rescue|$(winePath "$work")"
        "--block-size|512"
    )
    local call arguments
    for call in "${calls[@]}"; do
        IFS='|' read -r -a arguments <<<"$call"
        run "${arguments[@]}"
        expectStatus 2 "'$call'"
        grep -q '^Usage: velloran-cli --check DRIVE' "$work/err" || fail "no usage for '$call'"
        [ ! -s "$work/out" ] || fail "'$call' wrote to standard output"
    done

    # Named drives that cannot be checked: told in a line, and nothing is read.
    for drive in Q: "D:\\sub" foo F:; do
        run --check "$drive"
        expectStatus 2 "$drive"
        [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$drive: not one line: $(cat "$work/err")"
    done

    run --help
    expectStatus 0 --help
    grep -q -- '--list-drives' "$work/out" || fail "--help without the options"
    run --version
    expectStatus 0 --version
    grep -qE '^Velloran [0-9]+\.[0-9]+$' "$work/out" || fail "--version: $(cat "$work/out")"
}

case_list_drives() {
    run --list-drives
    expectStatus 0 --list-drives
    printf 'D:\\%s\tD:\\\nE:\\\tE:\\\nF:\\\t(no disc)\n' "$label" >"$work/expected"
    cmp -s "$work/out" "$work/expected" ||
        fail "--list-drives:$(printf '\n')$(cat -A "$work/out")"
}

# A drive is named by its letter in any of the forms Windows users write; a fixed drive, not
# among the optical drives, is checked as a further drive.
case_drive_names() {
    place "$disc" readme.txt -"read me first"
    local form
    for form in D d: 'D:\'; do
        run --check "$form" --report "$(winePath "$work/named.json")"
        expectStatus 0 "--check $form"
        expectJson "$work/named.json" '[.drive.root, .end]' '["D:\\","normal"]'
    done

    [ -n "${VELLORAN_WINE_FIXED_SOURCE:-}" ] || skip "no fixed drive mapped"
    local fixed
    fixed=$(unixPath "$VELLORAN_WINE_FIXED_SOURCE")
    place "$fixed" "フォルダ/data.bin" 9000
    run --check G: --block-size 1024 --report "$(winePath "$work/fixed.json")"
    expectStatus 0 "--check G:"
    expectJson "$work/fixed.json" '[.drive.root, .block_size, [.files[] | [.path, .size, .result]]]' \
        '["G:\\",1024,[["G:\\フォルダ\\data.bin",9000,"ok"]]]'
}

# The same folder checked by the Linux program (as a mount point) and by this one (as D:) gives
# the same files, sizes, results and counts.
case_same_as_linux() {
    [ -x "${VELLORAN_LINUX_PROGRAM:-}" ] || skip "no Linux program built (build/default)"
    [ -x "${VELLORAN_FAULTFS:-}" ] || skip "no fault file system built"
    discTree
    run --check D: --report "$(winePath "$work/windows.json")"
    expectStatus 0 "the check of D:"

    mkdir "$work/mount"
    : >"$work/plan"
    "$VELLORAN_FAULTFS" "$disc" "$work/mount" --plan "$work/plan" -f 2>"$work/faultfs.log" &
    faultPid=$!
    for _ in $(seq 200); do
        mountpoint -q "$work/mount" && break
        sleep 0.05
    done
    mountpoint -q "$work/mount" || fail "the folder could not be mounted: $(cat "$work/faultfs.log")"
    mounted="$work/mount"
    set +e
    "$VELLORAN_LINUX_PROGRAM" --check "$work/mount" --report "$work/linux.json" 2>"$work/err"
    status=$?
    set -e
    expectStatus 0 "the Linux check"

    # Paths without their drive letter: the Linux program gives the mount the next free one. In
    # each folder the system's order, which need not be the same.
    local filter='[.end, .counts, ([.files[] | [.path[2:], .size, .result]] | sort), (.errors | length),
                   (.other_errors | length), .block_size]'
    local linux
    linux=$(jq -c "$filter" "$work/linux.json")
    expectJson "$work/windows.json" "$filter" "$linux"
    expectJson "$work/windows.json" '[.drive.root, .drive.label, .drive.mount_point]' \
        "[\"D:\\\\\",\"$label\",\"D:\\\\\"]"
    # Both read the folder through its file system.
    expectJson "$work/windows.json" '.drive.read_through' '"file system"'
    expectJson "$work/linux.json" '.drive.read_through' '"file system"'
    # Every file of the tree, with its Windows path.
    expectJson "$work/windows.json" '[.files[].path | select(startswith("D:\\.") | not)] | sort' \
        '["D:\\readme.txt","D:\\sub\\big.bin","D:\\sub\\deeper\\empty.txt","D:\\データ\\写真 1.bin"]'
}

# Each planted fault is reported at the byte range of its block (a file's first only: its check
# ends there), and the TSV on standard output says the same.
case_faults() {
    faultTree
    run --check E: --block-size 4096 --report "$(winePath "$work/faults.json")"
    expectStatus 1 "a check of faults"
    expectJson "$work/faults.json" '.end' '"errors"'
    expectJson "$work/faults.json" \
        '[.files[] | [.path, .result, .first_byte, .last_byte]] | sort' \
        '[["E:\\bad1.bin","read_error",8192,12287],["E:\\bad2.bin","read_error",4096,8191],["E:\\good.bin","ok",null,null],["E:\\locked.txt","open_error",null,null],["E:\\sub\\deep.bin","ok",null,null]]'
    expectJson "$work/faults.json" '[.errors[] | [.path, .result, .first_byte, .last_byte]] | sort' \
        '[["E:\\bad1.bin","read_error",8192,12287],["E:\\bad2.bin","read_error",4096,8191],["E:\\locked.txt","open_error",null,null]]'

    run --check E: --block-size 4096 --format tsv
    expectStatus 1 "a check of faults to standard output"
    grep -qP '^\d+\tE:\\bad2\.bin\t16384\tread error\t\d+\t4096\t8191\t' "$work/out" ||
        fail "the TSV report lacks bad2.bin's first failure: $(cat "$work/out")"
}

# A rescue copies every file that reads cleanly, byte for byte and in its folder, and leaves no
# temporary (only the copies' list and the rescue's record beside them); the report is put in
# place whole, with nothing beside it.
case_rescue() {
    faultTree
    mkdir "$work/rescue" "$work/reports"
    run --check E: --block-size 4096 --rescue "$(winePath "$work/rescue")" \
        --report "$(winePath "$work/reports/rescue.json")"
    expectStatus 1 "a rescue of faults"
    (cd "$work/rescue" && find . -mindepth 1 | sort) >"$work/found"
    printf '%s\n' ./SHA256SUMS ./good.bin ./sub ./sub/deep.bin ./velloran-rescue.txt >"$work/expected"
    diff "$work/expected" "$work/found" >&2 || fail "the rescue folder holds other than the clean files"
    cmp "$faultSource/good.bin" "$work/rescue/good.bin" || fail "good.bin differs"
    cmp "$faultSource/sub/deep.bin" "$work/rescue/sub/deep.bin" || fail "sub/deep.bin differs"
    # The copies' own list names each with its folder as sha256sum reads it.
    (cd "$work/rescue" && sha256sum --check --strict --quiet SHA256SUMS) ||
        fail "SHA256SUMS: $(cat "$work/rescue/SHA256SUMS")"
    [ "$(cut -d' ' -f3- "$work/rescue/SHA256SUMS" | sort | tr '\n' ' ')" = "good.bin sub/deep.bin " ] ||
        fail "SHA256SUMS names other files: $(cat "$work/rescue/SHA256SUMS")"
    [ "$(ls -A "$work/reports")" = rescue.json ] || fail "beside the report: $(ls -A "$work/reports")"
    expectJson "$work/reports/rescue.json" '[.rescue_mode, .rescue_folder]' \
        "[true,$(jq -Rn --arg f "$(winePath "$work/rescue")\\" '$f')]"

    # A folder that holds a file of someone else's is refused before anything is read, with the
    # dialog's rule.
    mkdir "$work/taken"
    printf 'mine' >"$work/taken/other.txt"
    run --check D: --rescue "$(winePath "$work/taken")"
    expectStatus 2 "a rescue into a folder that holds a file"
    [ "$(ls -A "$work/taken")" = other.txt ] || fail "the refused folder was written into"
}

case_report_destinations() {
    discTree
    mkdir "$work/reports"
    printf 'earlier' >"$work/reports/r.tsv"
    run --check D: --report "$(winePath "$work/reports/r.tsv")"
    expectStatus 0 "a report over an earlier one"
    [ "$(ls -A "$work/reports")" = r.tsv ] || fail "beside the report: $(ls -A "$work/reports")"
    # A file report starts with a byte-order mark, and its lines end with "\n" alone.
    [ "$(head -c 3 "$work/reports/r.tsv" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
        fail "no byte-order mark"
    ! grep -q $'\r' "$work/reports/r.tsv" || fail "a carriage return in the report"
    grep -q $'^end\tnormal$' "$work/reports/r.tsv" || fail "the report: $(cat "$work/reports/r.tsv")"

    # Standard output: TSV without a byte-order mark, "\n" line ends as in a file.
    run --check D:
    expectStatus 0 "a report on standard output"
    [ "$(head -c 7 "$work/out")" = program ] || fail "standard output starts otherwise"
    ! grep -q $'\r' "$work/out" || fail "a carriage return on standard output"

    # A device is written into as it is, not replaced.
    run --check D: --report NUL
    expectStatus 0 "a report to NUL"

    # Several drives: one report each, the letter before the extension; the worst status.
    faultTree
    run --check D: E: --report "$(winePath "$work/reports/both.json")"
    expectStatus 1 "two drives, one with faults"
    expectJson "$work/reports/both-D.json" '.end' '"normal"'
    expectJson "$work/reports/both-E.json" '.end' '"errors"'

    # A write that fails (a full disk) is told, with exit status 2.
    run --check D: --report 'Z:\dev\full'
    expectStatus 2 "a report to a full device"
    grep -q 'the report cannot be written' "$work/err" || fail "no reason: $(cat "$work/err")"

    # Nowhere to put it: said before anything is read, with exit status 2.
    for where in "$work/missing/r.tsv" "$work/reports"; do
        run --check D: --report "$(winePath "$where")"
        expectStatus 2 "a report to $where"
        grep -q 'the report cannot be written' "$work/err" || fail "no reason: $(cat "$work/err")"
        ! grep -q 'ファイル数' "$work/err" || fail "the disc was read for a report to $where"
    done
}

case_checksums() {
    discTree
    local readme big wrong
    readme=$(md5sum <"$disc/readme.txt" | cut -d' ' -f1)
    big=$(md5sum <"$disc/sub/big.bin" | cut -d' ' -f1)
    wrong=$(printf '%s' "$big" | tr '0-9a-f' '1-9a-f0')
    place "$disc" md5sum.txt -"$readme  ./readme.txt
$wrong  ./sub/big.bin
"
    # The disc's own list: one file matches, one differs.
    run --check D: --report "$(winePath "$work/lists.json")"
    expectStatus 1 "a disc whose list one file differs from"
    expectJson "$work/lists.json" \
        '[.files[] | select(.verification) | [.path, .result, .verification]]' \
        '[["D:\\readme.txt","ok","matches"],["D:\\sub\\big.bin","checksum_mismatch","mismatch"]]'

    # No list at all.
    run --check D: --checksums off --report "$(winePath "$work/off.json")"
    expectStatus 0 "--checksums off"
    expectJson "$work/off.json" '[.end, ([.files[] | select(.verification)] | length)]' '["normal",0]'

    # A list of the user's, kept outside the disc, names files from the disc's root.
    printf '%s  sub/big.bin\n' "$big" >"$work/mine.md5"
    run --check D: --checksums "$(winePath "$work/mine.md5")" --report "$(winePath "$work/mine.json")"
    expectStatus 1 "the user's list beside the disc's"
    expectJson "$work/mine.json" '[.files[] | select(.path == "D:\\sub\\big.bin") | .digests | length]' '[2]'
}

# Ctrl+C during a read the medium holds up: the check stops as the abort button stops it, the
# report of what was checked is written, and the status is 1. Wine turns SIGINT into the
# console's Ctrl+C event.
case_interrupt() {
    place "$faultSource" a.txt -"first"
    place "$faultSource" slow.bin 100000
    place "$faultSource" z.txt -"last"
    setPlan "slow slow.bin 60000
"
    "$wine" "$program" --check E: --report "$(winePath "$work/stopped.json")" \
        >"$work/out" 2>"$work/err" &
    local pid=$!
    # Until the check has the held file open: its read is then under way or about to be.
    local open=false
    for _ in $(seq 600); do
        if ls -l "/proc/$pid/fd" 2>/dev/null | grep -q 'slow\.bin$'; then
            open=true
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    $open || fail "the check never opened slow.bin: $(cat "$work/err")"
    kill -INT "$pid"
    set +e
    wait "$pid"
    status=$?
    set -e
    setPlan ""
    expectStatus 1 "a check stopped by Ctrl+C"
    grep -q '中断しました' "$work/err" || fail "no closing line: $(cat "$work/err")"
    expectJson "$work/stopped.json" \
        '[.end, [.files[] | [.path, .result]]]' \
        '["aborted",[["E:\\a.txt","ok"],["E:\\slow.bin","not_reached"],["E:\\z.txt","not_reached"]]]'
}

# A drive that will not take a speed is one line on standard error and the check goes on; a read
# the drive holds is told on standard error as on Linux.
case_speed_and_waiting() {
    # Not slow.bin: the interrupt case may still hold that name in the file system's caches.
    place "$faultSource" held.bin -"held"
    setPlan "slow held.bin 3500
"
    run --check E: --speed 4 --report "$(winePath "$work/slow.json")"
    setPlan ""
    expectStatus 0 "a check asking for 4x"
    grep -q '^velloran: E:\\: the speed is not set: ' "$work/err" ||
        fail "no speed line: $(cat "$work/err")"
    grep -q 'waiting [0-9]* s for the drive: .*held\.bin at byte 0' "$work/err" ||
        fail "no waiting line: $(cat "$work/err")"
    expectJson "$work/slow.json" '[.end, [.files[] | [.path, .result]]]' \
        '["normal",[["E:\\held.bin","ok"]]]'

    # This program cannot draw: the picture is refused before the drive is read.
    setPlan "slow held.bin 60000
"
    run --check E: --picture "$(winePath "$work/run.png")"
    setPlan ""
    expectStatus 2 "--picture"
    grep -q -- '--picture: this program cannot draw' "$work/err" ||
        fail "no reason for --picture: $(cat "$work/err")"
}

# --map reads a damaged file to its end and reports each bad range; the Windows services read whole
# units of 4096 bytes, so a bad byte costs the two sectors of its unit.
case_map() {
    place "$faultSource" holes.bin 20480
    setPlan "eio holes.bin 8200 8200
eio holes.bin 20000 20000
"
    run --check E: --map --retries 1 --block-size 4096 --report "$(winePath "$work/map.json")"
    setPlan ""
    expectStatus 1 "a map-mode check of a damaged file"
    expectJson "$work/map.json" \
        '[.map_mode, .retries, [.files[] | [.path, .status, [.ranges[] | "\(.offset)+\(.length) \(.status)"]]]]' \
        '[true,1,[["E:\\holes.bin","partial",["0+8192 read","8192+4096 unreadable","12288+4096 read","16384+4096 unreadable"]]]]'
    expectJson "$work/map.json" '[.errors[] | [.first_byte, .last_byte]]' '[[8192,12287],[16384,20479]]'

    # With --rescue the copy is the file with zeros where it failed, its map beside it.
    setPlan "eio holes.bin 8200 8200
eio holes.bin 20000 20000
"
    mkdir "$work/rescued"
    run --check E: --map --block-size 4096 --rescue "$(winePath "$work/rescued")" \
        --report "$(winePath "$work/rescue.json")"
    setPlan ""
    expectStatus 1 "a map-mode rescue of a damaged file"
    cp "$faultSource/holes.bin" "$work/expected.bin"
    dd if=/dev/zero of="$work/expected.bin" bs=4096 seek=2 count=1 conv=notrunc status=none
    dd if=/dev/zero of="$work/expected.bin" bs=4096 seek=4 count=1 conv=notrunc status=none
    cmp "$work/rescued/holes.bin" "$work/expected.bin" || fail "the partial copy differs"
    grep -q '^0x00002000  0x00001000  -$' "$work/rescued/holes.bin.map" ||
        fail "no bad range in the map: $(cat "$work/rescued/holes.bin.map")"
    expectJson "$work/rescue.json" '[.files[] | [.rescue, .rescue_note]]' '[["partial","holes.bin.map"]]'

    # The same run again without the faults fills the gaps in place and removes the map.
    run --check E: --map --block-size 4096 --rescue "$(winePath "$work/rescued")" \
        --report "$(winePath "$work/again.json")"
    expectStatus 0 "a second map-mode rescue"
    cmp "$work/rescued/holes.bin" "$faultSource/holes.bin" || fail "the completed copy differs"
    [ ! -e "$work/rescued/holes.bin.map" ] || fail "the map of a whole copy is still there"
    expectJson "$work/again.json" '[.files[] | [.status, .rescue, .rescue_note]]' \
        '[["ok","copied","completed from an earlier partial copy"]]'
}

declare -F "case_$case" >/dev/null || fail "no case $case"
"case_$case"
echo "passed: $case"
