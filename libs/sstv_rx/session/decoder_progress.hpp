// How the decoder of the picture under way shows in the snapshot: the state tag with rows and
// total, and the fraction of the lines decoded.
#pragma once

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <optional>

namespace tessaron::rx {

struct DecoderProgress {
    ReceiveState state;
    std::optional<float> progress;  // none: the previous progress stands
};

// A decoder of `mode` in `state`: Acquiring at 0 before the first line; Receiving at rows ÷ lines
// (at most 1); Complete at 1; Stopped with the progress it had.
DecoderProgress decoder_progress(sstv::SstvMode mode, const DecoderState& state);
// Waiting without a decoder, else as its mode and state show.
DecoderProgress decoder_progress(const rx::RxDecoder* decoder);

}  // namespace tessaron::rx
