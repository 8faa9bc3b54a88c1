#!/bin/sh
# rig_session keeps the rig script it runs in a folder of its own under the temporary folder: one
# that only its user can enter, under a name nobody can guess, and gone once the session ends.
set -u
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tmp"
fail() { echo "check_rig_session_folder: $1" >&2; exit 1; }

# Port 1 on loopback answers nothing, so the worker fails at once and the session just waits.
TMPDIR="$work/tmp" "$tool" --port rig=127.0.0.1:1 wait=2 > "$work/out" 2>&1 &
session=$!
entry=""
tries=0
while [ -z "$entry" ] && [ "$tries" -lt 200 ]; do
    entry=$(ls -A "$work/tmp")
    [ -n "$entry" ] || sleep 0.01
    tries=$((tries + 1))
done
mode=""
[ -z "$entry" ] || mode=$(stat -c %a "$work/tmp/$entry")
wait "$session"
[ -n "$entry" ] || fail "no session folder under TMPDIR"
[ "$entry" != "rig_session-$session" ] || fail "the folder's name $entry follows from the process id"
[ "$mode" = "700" ] || fail "the folder $entry has mode $mode, not 700"
[ -z "$(ls -A "$work/tmp")" ] || fail "the session left $(ls -A "$work/tmp") behind"
exit 0
