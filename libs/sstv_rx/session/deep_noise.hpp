// When a picture is read with the long-lag phase advance of deep noise. Below the FM threshold the
// phase slips and the narrow band's correlated noise drag the short-lag frequency toward the band's
// centre and scatter it; the long lag reads through both, but above the threshold it only blurs.
// The sync pulses of a picture's first lines tell which side of it the signal lies on.
#pragma once

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/front_end/front_end.hpp"

namespace tessaron::rx {

// Switches `front_end` to the long lag for the rest of the picture, and `decoder` to reading it,
// once `decoder` has decoded its first lines in noise at least this deep (some 6 dB SNR in 3 kHz),
// and only for a picture announced by its VIS header, whose tuning the AFC holds. Does nothing
// otherwise.
void follow_deep_noise(ReceiveFrontEnd& front_end, RxDecoder& decoder);

}  // namespace tessaron::rx
