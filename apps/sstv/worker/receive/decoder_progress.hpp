// How the decoder of the picture under way shows in the snapshot: the state tag with rows and
// total, and the fraction of the lines decoded.
#pragma once

#include "sstv/rx/decoder/rx_decoder.hpp"
#include "worker/receive/receive_snapshot.hpp"

#include <optional>

namespace tessaron::app {

struct DecoderProgress {
    ReceiveState state;
    std::optional<float> progress;  // none: the previous progress stands
};

// Waiting without a decoder; Acquiring at 0 before the first line; Receiving at rows ÷ lines
// (at most 1); Complete at 1; Stopped with the progress it had.
DecoderProgress decoder_progress(const sstv::RxDecoder* decoder);

}  // namespace tessaron::app
