#!/usr/bin/env bash
# Drives the completion function as bash does on a Tab, with a stand-in velloran on PATH that
# lists one drive with a disc (a label and a mount point with spaces) and one without.
set -uo pipefail
completion=$1
. /usr/share/bash-completion/bash_completion
. "$completion"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/velloran" <<'STANDIN'
#!/bin/sh
[ "$1" = --list-drives ] || exit 2
printf 'D:\\ PHOTOS 2009\t/media/user/PHOTOS 2009\n'
printf 'E:\\\t(no disc)\n'
STANDIN
chmod +x "$tmp/velloran"
PATH="$tmp:$PATH"
mkdir "$tmp/work" "$tmp/work/rescue"
cd "$tmp/work"
touch report.tsv report.json notes.txt

# The candidates for the last word of the line, sorted, joined by "|".
candidates() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _velloran velloran "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}

failed=0
expect() {
    local want=$1
    shift
    local got
    got=$(candidates "$@")
    if [ "$got" != "$want" ]; then
        printf 'line "%s": got "%s", expected "%s"\n' "$*" "$got" "$want"
        failed=1
    fi
}

expect "--block-size" velloran --bl
expect "--report|--rescue|--retries" velloran --check D: --re
expect "0|1|2|3" velloran --check D: --map --retries ""
expect "--slow-seconds|--speed" velloran --check D: --s
expect "json|tsv" velloran --check D: --format ""
expect "512" velloran --check D: --block-size 5
# After --check: the drives' letters, their mount points, and folders (any mount point).
expect "/media/user/PHOTOS 2009|D:|E:|rescue" velloran --check ""
expect "/media/user/PHOTOS 2009|D:|E:|rescue" velloran --check D: ""
expect "D:" velloran --check D
expect "rescue" velloran --check D: --rescue ""
expect "report.json|report.tsv|rescue" velloran --check D: --report ""
expect "" velloran --list-drives ""
exit $failed
