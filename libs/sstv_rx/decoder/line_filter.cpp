#include "sstv_rx/decoder/line_filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

// A neighbour this many noise spreads away in level still weighs e^-0.5 of the pixel itself: noise
// differences (√2 spreads typical, with FM clicks well beyond) pass, picture edges do not.
constexpr double REACH_SPREADS = 6.0;

// A pixel's level and those of the rows about it.
using Column = std::array<int, 5>;

// The column sorted by a network of compare-exchanges, without a branch: a level that noise sets
// at random mispredicts every other branch of a search. Missing rows stand as levels above any.
Column sorted(Column column) {
    constexpr std::array<std::array<std::size_t, 2>, 9> NETWORK = {
        {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {0, 2}, {1, 4}, {1, 3}, {1, 2}}};
    // Unrolled, the column stays in registers.
#pragma GCC unroll 9
    for (const auto& [low, high] : NETWORK) {
        const int a = column[low];
        const int b = column[high];
        column[low] = std::min(a, b);
        column[high] = std::max(a, b);
    }
    return column;
}

}  // namespace

LineFilter::LineFilter(std::size_t width) {
    for (std::vector<sstv::Rgb>& row : m_decoded) {
        row.resize(width);
    }
}

const std::vector<sstv::Rgb>* LineFilter::decoded(std::uint64_t row) const {
    const std::size_t slot = row % m_decoded.size();
    return m_rows[slot] == row ? &m_decoded[slot] : nullptr;
}

void LineFilter::set_reach(double noise_levels) {
    if (noise_levels == m_weights_for) {
        return;
    }
    m_weights_for = noise_levels;
    const double reach = REACH_SPREADS * noise_levels;
    for (std::size_t d = 0; d < m_weights.size(); ++d) {
        const double x = static_cast<double>(d) / reach;
        m_weights[d] = static_cast<float>(std::exp(-0.5 * x * x));
    }
}

void LineFilter::filter_row(sstv::RgbPicture& picture, std::uint64_t row, const RowNoise& noise) const {
    const std::vector<sstv::Rgb>& centre = *decoded(row);
    std::array<const std::vector<sstv::Rgb>*, 2 * RADIUS> across{};
    std::array<float, 2 * RADIUS> across_weight{};
    std::size_t count = 0;
    for (std::uint64_t d = 1; d <= RADIUS; ++d) {
        for (const std::vector<sstv::Rgb>* other :
             {row >= d ? decoded(row - d) : nullptr, decoded(row + d)}) {
            if (other != nullptr) {
                across_weight[count] = d == 1 ? 1.0f : noise.far_weight;
                across[count++] = other;
            }
        }
    }
    const std::size_t width = centre.size();
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t c = 0; c < 3; ++c) {
            int level = centre[x][c];
            if (noise.clicks) {
                static_assert(std::tuple_size_v<Column> == 2 * RADIUS + 1);
                Column column;
                column.fill(std::numeric_limits<int>::max());
                column[0] = level;
                for (std::size_t k = 0; k < count; ++k) {
                    column[k + 1] = (*across[k])[x][c];
                }
                level = sorted(column)[(count + 1) / 2];
            }
            float sum = 0.0f;
            float weight = 0.0f;
            const auto add = [&](int other, float scale) {
                const float w = scale * m_weights[static_cast<std::size_t>(std::abs(other - level))];
                sum += w * static_cast<float>(other);
                weight += w;
            };
            add(centre[x][c], 1.0f);
            for (std::size_t k = 0; k < count; ++k) {
                add((*across[k])[x][c], across_weight[k]);
            }
            if (x > 0) {
                add(centre[x - 1][c], noise.along_weight);
            }
            if (x + 1 < width) {
                add(centre[x + 1][c], noise.along_weight);
            }
            picture.at(x, static_cast<std::size_t>(row))[c] =
                base::saturating_round<std::uint8_t>(sum / weight);
        }
    }
}

std::optional<std::uint64_t> LineFilter::take_row(sstv::RgbPicture& picture, std::uint64_t row,
                                                  RowNoise noise) {
    if (noise.level_spread <= 0.0 || row >= picture.height || picture.width != m_decoded[0].size()) {
        m_rows.fill(std::nullopt);
        return std::nullopt;
    }
    set_reach(noise.level_spread);
    const std::size_t slot = row % m_decoded.size();
    const auto first = picture.pixels.begin() + static_cast<std::ptrdiff_t>(row * picture.width);
    std::copy(first, first + static_cast<std::ptrdiff_t>(picture.width), m_decoded[slot].begin());
    m_rows[slot] = row;
    std::uint64_t rewritten = row;
    for (std::uint64_t d = RADIUS; d >= 1; --d) {
        if (row >= d && decoded(row - d) != nullptr) {
            filter_row(picture, row - d, noise);
            rewritten = std::min(rewritten, row - d);
        } else {
            rewritten = row;  // the rows returned run on unbroken through `row`
        }
    }
    filter_row(picture, row, noise);
    return rewritten;
}

}  // namespace tessaron::rx
