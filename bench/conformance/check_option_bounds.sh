#!/bin/sh
# The measuring tools refuse values they cannot work with (an unbounded rate, NaN, a gain or a
# setting beyond its range, a thread count no machine has) with exit status 2 and the usage line,
# before they size anything from them; settings_edit then leaves the file as it was.
set -u
encode_wav=$1
rx_quality=$2
settings_edit=$3
work=$4
mkdir -p "$work"
fail() { echo "check_option_bounds: $1" >&2; exit 1; }

refused() {
  name=$1
  shift
  "$@" > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$name gave status $status"
  grep -q '^usage: ' "$work/err" || fail "$name printed no usage line"
}

printf 'P3\n' > "$work/picture.ppm"
for value in 100000000 4000000000 0 5999 384001 -1 4e9; do
  refused "encode_wav --rate $value" "$encode_wav" --mode PD120 --rate "$value" "$work/picture.ppm" "$work/out.wav"
done
for value in nan -nan inf -inf 1e30 -0.5 1.5; do
  refused "encode_wav --gain $value" "$encode_wav" --mode PD120 --gain "$value" "$work/picture.ppm" "$work/out.wav"
done
[ ! -e "$work/out.wav" ] || fail "encode_wav wrote a file for a refused option"

refused "rx_quality --jobs 100000" "$rx_quality" --modes PD120 --cases clean --jobs 100000
refused "rx_quality --jobs 0" "$rx_quality" --modes PD120 --cases clean --jobs 0
for value in 4e9 4000000000 5999 384001; do
  refused "rx_quality --rate $value" "$rx_quality" --modes PD120 --cases clean --rate "$value"
done
for value in -1 1.5 x 18446744073709551616; do
  refused "rx_quality --seed $value" "$rx_quality" --modes PD120 --cases clean --seed "$value"
done

printf '[transmit]\nvolume = 0.5\n' > "$work/config.toml"
for setting in transmit.volume=nan transmit.volume=1.5 ui-scale=-inf ui-scale=1e30 rig.tail=1e30 \
  rig.lead-in=-0.1 rig.poll-interval=61 rig.poll-interval=inf; do
  refused "settings_edit $setting" "$settings_edit" "$work/config.toml" "$setting"
done
[ "$(cat "$work/config.toml")" = "$(printf '[transmit]\nvolume = 0.5')" ] || fail "settings_edit changed the file"
exit 0
