// AudioError: the failures of device listing, audio start-up and opening streams, each with its
// display text. The application error carries it unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tessaron::audio {

enum class AudioErrorKind : std::uint8_t {
    NoDevice = 0,        // detail: the device's label
    NoUsableConfig = 1,  // detail: the device's label
    ZeroCapacity = 2,
    Backend = 3,  // detail: the sound layer's error text
};

struct AudioError {
    AudioErrorKind kind = AudioErrorKind::Backend;
    std::string detail{};

    static AudioError no_device(std::string label) { return {AudioErrorKind::NoDevice, std::move(label)}; }
    static AudioError no_usable_config(std::string label) {
        return {AudioErrorKind::NoUsableConfig, std::move(label)};
    }
    static AudioError zero_capacity() { return {AudioErrorKind::ZeroCapacity, {}}; }
    static AudioError backend(std::string text) { return {AudioErrorKind::Backend, std::move(text)}; }

    friend bool operator==(const AudioError&, const AudioError&) = default;
};

std::string to_string(const AudioError& error);

}  // namespace tessaron::audio
