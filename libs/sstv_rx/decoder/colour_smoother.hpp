// Smooths the colour of filtered rows in deep noise. The noise of the three channels is
// independent, so more than half of it lies in the colour differences (B−Y, R−Y), while a picture's
// colour changes far more slowly than its brightness. Each pixel keeps its luminance and takes the
// colour differences of a Gaussian over the 5 × 5 pixels about it. A row is smoothed as soon as the
// line filter writes it, and again whenever it or one of the two rows on either side changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sstv/image/picture.hpp"

namespace tessaron::rx {

class ColourSmoother {
  public:
    // Keeps room for the rows of a picture `width` pixels wide.
    explicit ColourSmoother(std::size_t width);

    // The line filter has just written rows `first` through `last` of `picture` (LineFilter::take_row).
    // With `smooth` those rows and the two rows above them are smoothed; without it, or with no rows
    // filtered, nothing changes and the rows kept so far are forgotten. Allocates nothing.
    void take_rows(sstv::RgbPicture& picture, std::optional<std::uint64_t> first, std::uint64_t last,
                   bool smooth);

  private:
    static constexpr std::uint64_t RADIUS = 2;     // pixels either side, along and across rows
    static constexpr std::uint64_t REWRITTEN = 2;  // rows above the newest that the line filter rewrites

    // A filtered row as luminance and the colour differences, the latter smoothed along the row.
    struct Row {
        std::vector<float> luma;
        std::vector<float> blue;
        std::vector<float> red;
    };

    void keep_row(const sstv::RgbPicture& picture, std::uint64_t row);
    void smooth_row(sstv::RgbPicture& picture, std::uint64_t row) const;

    std::array<Row, 2 * RADIUS + REWRITTEN + 1> m_kept;  // by row modulo their count
    std::array<std::optional<std::uint64_t>, 2 * RADIUS + REWRITTEN + 1> m_rows;
};

}  // namespace tessaron::rx
