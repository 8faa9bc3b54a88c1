/*
 * Checks the display text of one error of each kind against the exact string expected.
 */
#include "sstv_rx/session/receive_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tessaron::rx {
namespace {

TEST(ReceiveError, EachKindWithItsText) {
    const DecoderError gap = DecoderError::demodulated_gap(10, 12);
    // The decoder's text is taken from its own to_string, so these cases pin down the prefixes
    // added here and not the decoder's wording.
    const std::string gap_text = rx::to_string(gap);
    const std::pair<ReceiveError, std::string> cases[] = {
        {ReceiveError::demodulator(DemodulatorError::sample_rate_too_low(5'999)),
         "sample rate 5999 Hz is too low for SSTV"},
        {ReceiveError::sstv(gap), gap_text},
        {ReceiveError::decode(48'000, gap), "receive decoding failed at sample 48000: " + gap_text},
        {ReceiveError::staging_tail(gap), "staging the refinement tail failed: " + gap_text},
        {ReceiveError::slant_refinement(gap), "slant refinement failed: " + gap_text},
        {ReceiveError::capture_overrun(), "reception could not be restarted after a capture overrun"},
        {ReceiveError::unavailable(), "reception state is unavailable"},
    };
    // Calling to_string on each kind also shows that it reads the payload its factory stored.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(to_string(error), text);
    }
}

}  // namespace
}  // namespace tessaron::rx
