#include "dsp/delay_line.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace tessaron::dsp {
namespace {

// Each value comes out exactly `length` pushes later, zeros before; a line of no length is a wire.
TEST(DelayLine, GivesEachValueBackLengthPushesLater) {
    for (const std::size_t length : {0U, 1U, 3U}) {
        DelayLine<double> line(length);
        EXPECT_EQ(line.length(), length);
        for (std::size_t k = 0; k < 10; ++k) {
            const double expected = k < length ? 0.0 : static_cast<double>(k - length + 1);
            EXPECT_EQ(line.push(static_cast<double>(k + 1)), expected) << length << ", push " << k;
        }
    }
}

}  // namespace
}  // namespace tessaron::dsp
