// Conversions between the program's mono 32-bit float samples and the four device sample formats
// that capture and playback streams use, with each format's silence.
#pragma once

#include "audio/host/sample_format.hpp"
#include "base/saturating.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessaron::audio {

template <class T>
struct SampleTraits;

template <>
struct SampleTraits<float> {
    static constexpr float SILENCE = 0.0f;
    // NaN and infinities pass unchanged in both directions.
    static float to_float(float x) { return x; }
    static float from_float(float x) { return x; }
};

template <>
struct SampleTraits<std::int32_t> {
    static constexpr std::int32_t SILENCE = 0;
    // Rounds to the nearest float first, so the values from 2,147,483,584 up give exactly 1.0.
    static float to_float(std::int32_t x) { return static_cast<float>(x) * 0x1p-31f; }
    static std::int32_t from_float(float x) {
        return base::saturating_truncate<std::int32_t>(static_cast<double>(x) * 0x1p31);
    }
};

template <>
struct SampleTraits<std::int16_t> {
    static constexpr std::int16_t SILENCE = 0;
    static float to_float(std::int16_t x) { return static_cast<float>(x) * 0x1p-15f; }
    static std::int16_t from_float(float x) {
        return base::saturating_truncate<std::int16_t>(static_cast<double>(x) * 32768.0);
    }
};

template <>
struct SampleTraits<std::uint16_t> {
    static constexpr std::uint16_t SILENCE = 0x8000;
    // The unsigned value is the signed one with its top bit flipped.
    static float to_float(std::uint16_t x) {
        return SampleTraits<std::int16_t>::to_float(static_cast<std::int16_t>(x ^ 0x8000u));
    }
    static std::uint16_t from_float(float x) {
        return static_cast<std::uint16_t>(
            static_cast<std::uint16_t>(SampleTraits<std::int16_t>::from_float(x)) ^ 0x8000u);
    }
};

// Calls fn(T{}) with the sample type that carries `format`, and returns its result; nothing for a
// format the program does not convert.
template <class Fn>
auto visit_sample_type(host::SampleFormat format, Fn&& fn) -> std::optional<std::invoke_result_t<Fn, float>> {
    switch (format) {
        case host::SampleFormat::I16:
            return std::forward<Fn>(fn)(std::int16_t{});
        case host::SampleFormat::U16:
            return std::forward<Fn>(fn)(std::uint16_t{});
        case host::SampleFormat::I32:
            return std::forward<Fn>(fn)(std::int32_t{});
        case host::SampleFormat::F32:
            return std::forward<Fn>(fn)(float{});
        default:
            return std::nullopt;
    }
}

}  // namespace tessaron::audio
