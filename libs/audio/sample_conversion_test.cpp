/*
 * Pins the exact results of converting samples between floats and the device formats: scale,
 * rounding, saturation, NaN and silence, and which formats have a sample type at all. The expected
 * values are compared exactly, so they sit at the edges where rounding or clipping changes the
 * result.
 */
#include "audio/sample_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessaron::audio {
namespace {

TEST(CaptureConversion, IntegerFormatsMapOntoMinusOneToOne) {
    // Flipping the top bit turns 0 into -32768, which scales to -1.
    EXPECT_EQ(SampleTraits<std::uint16_t>::to_float(0), -1.0f);
    EXPECT_EQ(SampleTraits<std::uint16_t>::to_float(32768), 0.0f);
    // 65535 becomes 32767, so the top of the range stays one step below 1.
    EXPECT_EQ(SampleTraits<std::uint16_t>::to_float(65535), 32767.0f / 32768.0f);
    EXPECT_EQ(SampleTraits<std::int16_t>::to_float(-32768), -1.0f);
    EXPECT_EQ(SampleTraits<std::int16_t>::to_float(16384), 0.5f);
    EXPECT_EQ(SampleTraits<std::int32_t>::to_float(2'147'483'647), 1.0f);
    // This is 2^31 - 64, halfway between the floats 2^31 - 128 and 2^31; the tie goes to the even
    // one, 2^31.
    EXPECT_EQ(SampleTraits<std::int32_t>::to_float(2'147'483'584), 1.0f);
    // One less rounds down to 2^31 - 128, and 128 / 2^31 is 2^-24.
    EXPECT_EQ(SampleTraits<std::int32_t>::to_float(2'147'483'583), 1.0f - 0x1p-24f);
    EXPECT_EQ(SampleTraits<std::int32_t>::to_float(std::numeric_limits<std::int32_t>::min()), -1.0f);
}

TEST(CaptureConversion, FloatPassesUncheckedIncludingNan) {
    EXPECT_TRUE(std::isnan(SampleTraits<float>::to_float(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(SampleTraits<float>::to_float(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(SampleTraits<float>::to_float(1.5f), 1.5f);
}

TEST(PlaybackConversion, SaturatesTruncatesAndMapsNanToSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 1.0 scales to 2^31, one more than the type can hold, so it saturates.
    EXPECT_EQ(SampleTraits<std::int32_t>::from_float(1.0f), 2'147'483'647);
    EXPECT_EQ(SampleTraits<std::int32_t>::from_float(-1.0f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(SampleTraits<std::int32_t>::from_float(-4.0f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(SampleTraits<std::int32_t>::from_float(nan), 0);
    EXPECT_EQ(SampleTraits<std::int16_t>::from_float(1.0f), 32767);
    EXPECT_EQ(SampleTraits<std::int16_t>::from_float(-1.0f), -32768);
    // 0.99999 * 32768 is about 32767.67; the fraction is cut off, not rounded up.
    EXPECT_EQ(SampleTraits<std::int16_t>::from_float(0.99999f), 32767);
    EXPECT_EQ(SampleTraits<std::int16_t>::from_float(-0.00002f), 0);  // -0.65 truncates toward zero
    EXPECT_EQ(SampleTraits<std::int16_t>::from_float(nan), 0);
    EXPECT_EQ(SampleTraits<std::uint16_t>::from_float(0.0f), 32768);
    EXPECT_EQ(SampleTraits<std::uint16_t>::from_float(-1.0f), 0);
    // The signed result saturates at 32767, and flipping its top bit gives 65535.
    EXPECT_EQ(SampleTraits<std::uint16_t>::from_float(1.0f), 65535);
    EXPECT_EQ(SampleTraits<float>::from_float(-0.25f), -0.25f);
}

TEST(SampleTraits, SilenceOfEachFormat) {
    EXPECT_EQ(SampleTraits<std::uint16_t>::SILENCE, 0x8000);
    EXPECT_EQ(SampleTraits<std::int16_t>::SILENCE, 0);
    EXPECT_EQ(SampleTraits<std::int32_t>::SILENCE, 0);
    EXPECT_EQ(SampleTraits<float>::SILENCE, 0.0f);
}

TEST(VisitSampleType, OnlyTheFourConvertedFormatsHaveAType) {
    // Gives the size of the type chosen for a format, or nothing when the format is refused.
    const auto size_of = [](host::SampleFormat format) {
        return visit_sample_type(format, []<class T>(T) { return sizeof(T); });
    };
    EXPECT_EQ(size_of(host::SampleFormat::I16), 2u);
    EXPECT_EQ(size_of(host::SampleFormat::U16), 2u);
    EXPECT_EQ(size_of(host::SampleFormat::I32), 4u);
    EXPECT_EQ(size_of(host::SampleFormat::F32), 4u);
    EXPECT_FALSE(size_of(host::SampleFormat::U8));
    EXPECT_FALSE(size_of(host::SampleFormat::I24));
    EXPECT_FALSE(size_of(host::SampleFormat::F64));
}

}  // namespace
}  // namespace tessaron::audio
