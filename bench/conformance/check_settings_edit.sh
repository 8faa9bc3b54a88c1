#!/bin/sh
# settings_edit's contract: a valid file is edited and the loaded settings printed; a broken one
# gives exit status 1, the store's error text on standard error, and stays as it was.
set -u
tool=$1
work=$2
mkdir -p "$work"
fail() { echo "check_settings_edit: $1" >&2; exit 1; }

printf '[receive]\nmode = "PD90" # was\n' > "$work/good.toml"
"$tool" "$work/good.toml" receive.mode=pd50 > "$work/out" || fail "valid file refused"
grep -q '"mode":"PD90"' "$work/out" || fail "loaded settings not printed"
grep -q '^mode = "PD50"$' "$work/good.toml" || fail "receive.mode not written"

printf 'a = = 1\n' > "$work/broken.toml"
"$tool" "$work/broken.toml" receive.lms=true > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 1 ] || fail "broken file gave status $status"
[ -s "$work/err" ] || fail "no error text"
[ "$(cat "$work/broken.toml")" = "a = = 1" ] || fail "broken file changed"
exit 0
