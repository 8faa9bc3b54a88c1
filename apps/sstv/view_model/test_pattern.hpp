// The placeholder picture of a mode: eight colour bars over a grey ramp, shown in the transmit
// preview and offered to templates before a real picture exists.
#pragma once

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"

namespace tessaron::app {

// The mode's catalogue size: the top ⌊2h ÷ 3⌋ rows are the bars white, yellow, cyan, green,
// magenta, red, blue, black of equal width; the rows below ramp from black to nearly white.
sstv::RgbPicture test_pattern(sstv::SstvMode mode);

}  // namespace tessaron::app
