// Test support: the tones that carry a picture, taken from the transmit tone sequencer from the
// first tone after the VIS header on (the Scottie prefix, every line group, the closing silence),
// so the receive tests and the transmitter share one source of tone timing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/invariant.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/image/raster.hpp"
#include "sstv/tx/transmission.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"

namespace tessaron::rx::testing {

inline bool before_picture(std::uint8_t tag) {
    return tag == static_cast<std::uint8_t>(sstv::SegmentRole::Preamble) ||
           tag == static_cast<std::uint8_t>(sstv::SegmentRole::VisLeader) ||
           tag == static_cast<std::uint8_t>(sstv::SegmentRole::VisBit);
}

// `picture` has the mode's catalogue size and the mode can be transmitted.
inline std::vector<FeedTone> picture_tones(const sstv::RgbPicture& picture, sstv::SstvMode mode) {
    auto sequencer = sstv::ToneSequencer::create(picture, mode, std::nullopt);
    base::check_invariant(sequencer.has_value(), "test picture fits a transmittable mode");
    std::vector<FeedTone> tones;
    std::uint64_t previous_end = 0;
    for (sstv::Tone tone = sequencer->next_tone(); !tone.is_end(); tone = sequencer->next_tone()) {
        if (!before_picture(tone.tag)) {
            tones.push_back({tone.frequency_hz, tone.end_ps - previous_end,
                             tone.tag == static_cast<std::uint8_t>(sstv::SegmentRole::Sync)});
        }
        previous_end = tone.end_ps;
    }
    return tones;
}

}  // namespace tessaron::rx::testing
