/*
 * Pins the exact display text of all four error kinds, each built through its factory function, so
 * a change of wording fails here.
 */
#include "audio/audio_error.hpp"

#include <gtest/gtest.h>

namespace tessaron::audio {
namespace {

TEST(AudioError, DisplayTexts) {
    // The label's space and `#` must come through unchanged.
    EXPECT_EQ(to_string(AudioError::no_device("USB Audio #2")),
              "no audio device named `USB Audio #2` is available");
    EXPECT_EQ(to_string(AudioError::no_usable_config("Line In")),
              "audio device `Line In` offers no usable configuration");
    EXPECT_EQ(to_string(AudioError::zero_capacity()), "audio queue capacity must be greater than zero");
    EXPECT_EQ(to_string(AudioError::backend("Connection refused")),
              "audio backend failure: Connection refused");
}

}  // namespace
}  // namespace tessaron::audio
