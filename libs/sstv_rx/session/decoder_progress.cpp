/*
 * Turns a decoder's state into the state and progress a snapshot shows. The pointer overload
 * settles the case of no decoder and passes the rest to the overload that switches on the state's
 * kind.
 */
#include "sstv_rx/session/decoder_progress.hpp"

#include <algorithm>

namespace tessaron::rx {

DecoderProgress decoder_progress(sstv::SstvMode mode, const DecoderState& state) {
    switch (state.kind) {
        case rx::DecoderStateKind::Waiting:
            return {ReceiveState{ReceiveStateTag::Acquiring}, 0.0f};
        case rx::DecoderStateKind::Receiving: {
            const std::uint64_t lines = sstv::mode_spec(mode).lines;
            const float fraction =
                static_cast<float>(static_cast<double>(state.rows) / static_cast<double>(lines));
            // Only the fraction is capped: 300 rows of 240 lines give 1.25, shown as 1, while the
            // state still carries 300.
            return {ReceiveState::receiving(state.rows, lines), std::min(1.0f, fraction)};
        }
        case rx::DecoderStateKind::Complete:
            return {ReceiveState{ReceiveStateTag::Complete}, 1.0f};
        case rx::DecoderStateKind::Stopped:
            return {ReceiveState{ReceiveStateTag::Stopped}, std::nullopt};
    }
    // Reached only by a kind no case names, since each case returns.
    return {ReceiveState{ReceiveStateTag::Waiting}, std::nullopt};
}

DecoderProgress decoder_progress(const rx::RxDecoder* decoder) {
    if (decoder == nullptr) {
        return {ReceiveState{ReceiveStateTag::Waiting}, std::nullopt};
    }
    return decoder_progress(decoder->mode(), decoder->state());
}

}  // namespace tessaron::rx
