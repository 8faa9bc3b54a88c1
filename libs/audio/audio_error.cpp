/*
 * Turns an AudioError into its display text, chosen by kind, with the detail inserted unchanged; a
 * zero capacity has a fixed text and ignores the detail.
 */
#include "audio/audio_error.hpp"

namespace tessaron::audio {

std::string to_string(const AudioError& error) {
    switch (error.kind) {
        case AudioErrorKind::NoDevice:
            return "no audio device named `" + error.detail + "` is available";
        case AudioErrorKind::NoUsableConfig:
            return "audio device `" + error.detail + "` offers no usable configuration";
        case AudioErrorKind::ZeroCapacity:
            return "audio queue capacity must be greater than zero";
        case AudioErrorKind::Backend:
            return "audio backend failure: " + error.detail;
    }
    // Reached only when `kind` holds none of the four enumerators.
    return "audio backend failure: " + error.detail;
}

}  // namespace tessaron::audio
