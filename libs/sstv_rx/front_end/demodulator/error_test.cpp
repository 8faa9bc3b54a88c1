/*
 * Pins the exact wording of each failure kind, so a reworded message has to be changed here too.
 */
#include "sstv_rx/front_end/demodulator/error.hpp"

#include <gtest/gtest.h>

namespace tessaron::rx {
namespace {

TEST(DemodulatorError, DisplayTexts) {
    struct Case {
        DemodulatorError error;
        const char* text;
    };
    // Kinds that carry a value come from their factory functions; the others set only the kind and
    // leave the remaining fields at their defaults.
    const Case cases[] = {
        {DemodulatorError::sample_rate_too_low(5'999), "sample rate 5999 Hz is too low for SSTV"},
        {DemodulatorError::non_finite_sample(48'017), "PCM sample 48017 is not finite"},
        {{DemodulatorErrorKind::Finished}, "demodulator stream is already finished"},
        {{DemodulatorErrorKind::PositionOverflow}, "PCM sample position overflow"},
        {DemodulatorError::filter_failure(dsp::FilterError::InvalidBandwidth),
         "bandwidth must be finite and non-negative"},
        {{DemodulatorErrorKind::NoVisCode}, "no supported conventional VIS code was detected"},
    };
    for (const Case& c : cases) {
        // A std::string against a C string: the contents are compared, not the pointers.
        EXPECT_EQ(to_string(c.error), c.text);
    }
}

}  // namespace
}  // namespace tessaron::rx
