// Smooths decoded rows across lines in noise. Noise is independent from one line to the next, so a
// pixel is blended with the pixels of the two rows above and below it (the farther ones at the
// weight the row's noise gives) and with its neighbours along the row (at theirs: half where the
// long pixel windows share much of their noise), each weighed by how close its level lies: a
// neighbour across an edge, far beyond the noise's reach, weighs almost nothing. In noise deep
// enough for FM clicks the pixel itself may be a click, so every level is weighed by its distance
// from the median of the column's rows instead. A row is filtered as soon as it is decoded, from
// the rows above, and again as each of the two rows below it arrives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sstv/image/picture.hpp"

namespace tessaron::rx {

// The noise of a decoded row, and how far the filter reaches for it.
struct RowNoise {
    double level_spread = 0.0;  // how far noise spreads a pixel's level; 0 on a clean signal
    bool clicks = false;        // FM clicks: a pixel's own level is no longer to be trusted
    float far_weight = 1.0f;    // the weight of the rows two away, beside 1 for the rows next to it
    float along_weight = 0.5f;  // the weight of the neighbours along the row
};

class LineFilter {
  public:
    // Keeps room for the decoded rows of a picture `width` pixels wide.
    explicit LineFilter(std::size_t width);

    // Row `row` of `picture` has just been decoded. In noise it and the two rows above it are
    // filtered again, and the first row of those rewritten through `row` is returned; without noise
    // nothing changes, the rows kept so far are forgotten and none is returned. Allocates nothing.
    std::optional<std::uint64_t> take_row(sstv::RgbPicture& picture, std::uint64_t row, RowNoise noise);

  private:
    static constexpr std::uint64_t RADIUS = 2;  // rows either side

    const std::vector<sstv::Rgb>* decoded(std::uint64_t row) const;
    void filter_row(sstv::RgbPicture& picture, std::uint64_t row, const RowNoise& noise) const;
    void set_reach(double noise_levels);

    std::array<std::vector<sstv::Rgb>, 2 * RADIUS + 1> m_decoded;  // by row modulo their count
    std::array<std::optional<std::uint64_t>, 2 * RADIUS + 1> m_rows;
    std::array<float, 256> m_weights{};  // by the difference of two levels
    double m_weights_for = -1.0;
};

}  // namespace tessaron::rx
