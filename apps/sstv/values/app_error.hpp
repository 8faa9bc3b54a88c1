// AppError: the one error value that crosses from the workers to the user. It wraps each
// component's error and shows that error's text unchanged, or has a fixed text of its own.
// Copies share a wrapped TemplateError and copy every other payload.
#pragma once

#include "audio/audio_error.hpp"
#include "audio/device_lost.hpp"
#include "dsp/filter_error.hpp"
#include "dsp/oscillator_error.hpp"
#include "sstv/image/error.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/front_end/demodulator/error.hpp"
#include "sstv_rx/session/receive_error.hpp"
#include "sstv_template/error.hpp"
#include "values/rig_port_error.hpp"
#include "values/rig_script_error.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tessaron::app {

enum class AppErrorKind : std::uint8_t {
    Audio = 0,
    Demodulator = 1,
    Oscillator = 2,
    Filter = 3,
    Sstv = 4,
    RigPort = 5,
    RigScript = 6,
    TemplateFailure = 7,
    NoOutputDevice = 8,
    PlaybackClosed = 9,
    Decode = 10,
    StagingTail = 11,
    SlantRefinement = 12,
    CaptureOverrun = 13,
    PlaybackStarved = 14,
    StateUnavailable = 15,
    PlaybackStalled = 16,
    PlaybackOverdue = 17,
    PlaybackLost = 18,
};

// The receive decoder's failure at one sample.
struct DecodeFailure {
    std::uint64_t sample = 0;
    rx::DecoderError error;

    friend bool operator==(const DecodeFailure&, const DecodeFailure&) = default;
};

class AppError {
  public:
    using Payload = std::variant<std::monostate, audio::AudioError, rx::DemodulatorError,
                                 dsp::OscillatorError, dsp::FilterError, sstv::SstvError, rx::DecoderError,
                                 RigPortError, RigScriptError, std::shared_ptr<const tmpl::TemplateError>,
                                 DecodeFailure, std::string_view, audio::DeviceLost>;

    static AppError audio(audio::AudioError error) { return {AppErrorKind::Audio, std::move(error)}; }
    static AppError demodulator(rx::DemodulatorError error) { return {AppErrorKind::Demodulator, error}; }
    static AppError oscillator(dsp::OscillatorError error) { return {AppErrorKind::Oscillator, error}; }
    static AppError filter(dsp::FilterError error) { return {AppErrorKind::Filter, error}; }
    static AppError sstv(sstv::SstvError error) { return {AppErrorKind::Sstv, error}; }
    // No decoder could be made for the announced mode.
    static AppError sstv(rx::DecoderError error) { return {AppErrorKind::Sstv, error}; }
    static AppError rig_port(RigPortError error) { return {AppErrorKind::RigPort, std::move(error)}; }
    static AppError rig_script(RigScriptError error) { return {AppErrorKind::RigScript, std::move(error)}; }
    static AppError template_failure(std::shared_ptr<const tmpl::TemplateError> error) {
        return {AppErrorKind::TemplateFailure, std::move(error)};
    }
    static AppError no_output_device() { return {AppErrorKind::NoOutputDevice, std::monostate{}}; }
    static AppError playback_closed() { return {AppErrorKind::PlaybackClosed, std::monostate{}}; }
    static AppError decode(std::uint64_t sample, rx::DecoderError error) {
        return {AppErrorKind::Decode, DecodeFailure{sample, error}};
    }
    static AppError staging_tail(rx::DecoderError error) { return {AppErrorKind::StagingTail, error}; }
    static AppError slant_refinement(rx::DecoderError error) {
        return {AppErrorKind::SlantRefinement, error};
    }
    static AppError capture_overrun() { return {AppErrorKind::CaptureOverrun, std::monostate{}}; }
    static AppError playback_starved() { return {AppErrorKind::PlaybackStarved, std::monostate{}}; }
    // `label` names the state, "reception", "composition", "rig control" or "transmit"; it must
    // outlive the error, as a string literal does.
    static AppError state_unavailable(std::string_view label) {
        return {AppErrorKind::StateUnavailable, label};
    }
    // The sound server took no samples for 3 s while a transmission or tone played.
    static AppError playback_stalled() { return {AppErrorKind::PlaybackStalled, std::monostate{}}; }
    // A picture still played 5 s after its length had passed.
    static AppError playback_overdue() { return {AppErrorKind::PlaybackOverdue, std::monostate{}}; }
    // The output device went away under a transmission or tone.
    static AppError playback_lost(audio::DeviceLost lost) {
        return {AppErrorKind::PlaybackLost, std::move(lost)};
    }
    // The receive thread's error as the variant of the same name; a dead thread is StateUnavailable
    // with the label "reception".
    static AppError receive(const rx::ReceiveError& error);

    AppErrorKind kind() const { return m_kind; }
    const Payload& payload() const { return m_payload; }

    friend bool operator==(const AppError&, const AppError&) = default;

  private:
    AppError(AppErrorKind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    AppErrorKind m_kind;
    Payload m_payload;
};

// One line of English text; a wrapped component error shows its own text with no prefix.
std::string to_string(const AppError& error);

// The display text as a new text.
inline std::string error_text(const AppError& error) {
    return to_string(error);
}

}  // namespace tessaron::app
