// The part of the line decoder that a re-decode replaces as a whole: the clock, the picture and
// its colour-difference planes, the progress counters and the event queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sstv/image/picture.hpp"
#include "sstv_rx/decoder/colour_smoother.hpp"
#include "sstv_rx/decoder/decoder_event.hpp"
#include "sstv_rx/decoder/line_filter.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// The colour-difference plane an alternating-chroma line wrote last.
enum class ChromaPlane : std::uint8_t { RedDiff, BlueDiff, None };

struct DecoderRaster {
    std::optional<LineClock> clock;            // none until placed or acquired
    std::optional<std::uint64_t> pending_row;  // second row of a two-line group, not yet reported
    DecoderState state;
    sstv::RgbPicture picture;             // catalogue size, black at first
    std::deque<DecoderEvent> events;      // oldest first
    std::vector<std::uint8_t> red_diff;   // most recent R−Y per column, 128 at first
    std::vector<std::uint8_t> blue_diff;  // most recent B−Y per column, 128 at first
    std::uint64_t next_group = 0;
    std::uint64_t rows_counted = 0;  // from RowDecoded events taken
    ChromaPlane chroma_hint = ChromaPlane::None;
    LineFilter line_filter{0};          // the rows decoded so far, for smoothing across lines
    ColourSmoother colour_smoother{0};  // the rows filtered so far, for smoothing their colour
};

DecoderRaster new_decoder_raster(std::size_t width, std::size_t height);

}  // namespace tessaron::rx
