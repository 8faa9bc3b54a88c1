// The unsigned 128-bit integer that exact sample-position arithmetic needs (time × rate before the
// division by 10^12). It is a compiler extension; naming it once keeps -Wpedantic quiet.
#pragma once

namespace tessaron::base {

__extension__ typedef unsigned __int128 Uint128;

}  // namespace tessaron::base
