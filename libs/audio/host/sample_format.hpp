// Sample formats of the sound layer's streams, and the C++ type that carries each format the
// program converts. Buffers cross the layer as interleaved frames of one format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaron::audio::host {

enum class SampleFormat : std::uint8_t {
    I16,  // 16-bit signed integer
    U16,  // 16-bit unsigned integer, 0x8000 is silence
    I32,  // 32-bit signed integer
    F32,  // 32-bit float
    U8,   // 8-bit unsigned integer
    I24,  // 24-bit signed integer packed in three bytes
    F64,  // 64-bit float
};

// Bytes of one sample of `format`.
constexpr std::size_t sample_size(SampleFormat format) {
    switch (format) {
        case SampleFormat::U8:
            return 1;
        case SampleFormat::I16:
        case SampleFormat::U16:
            return 2;
        case SampleFormat::I24:
            return 3;
        case SampleFormat::I32:
        case SampleFormat::F32:
            return 4;
        case SampleFormat::F64:
            return 8;
    }
    return 0;
}

// The format whose samples a T holds; defined for the four formats the program converts.
template <class T>
struct SampleFormatOf;
template <>
struct SampleFormatOf<std::int16_t> {
    static constexpr SampleFormat value = SampleFormat::I16;
};
template <>
struct SampleFormatOf<std::uint16_t> {
    static constexpr SampleFormat value = SampleFormat::U16;
};
template <>
struct SampleFormatOf<std::int32_t> {
    static constexpr SampleFormat value = SampleFormat::I32;
};
template <>
struct SampleFormatOf<float> {
    static constexpr SampleFormat value = SampleFormat::F32;
};

}  // namespace tessaron::audio::host
