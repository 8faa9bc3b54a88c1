/*
 * Turns the application's error value into display text and maps the receive thread's errors onto
 * that value. For the text, the visitor first words whatever the payload holds, then the switch on
 * the kind shows it bare, sets words around it or ignores it for a fixed sentence. The mapping
 * builds its results with the class's own factories, so a receive error is worded by the same
 * switch.
 */
#include "values/app_error.hpp"

namespace tessaron::app {
namespace {

// The payload's own text; each kind carries the payload its constructor stored.
struct PayloadText {
    // Kinds with a fixed sentence carry monostate; this empty text is not shown, because the
    // switch in to_string returns their own words.
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const audio::AudioError& error) const { return audio::to_string(error); }
    std::string operator()(const rx::DemodulatorError& error) const { return rx::to_string(error); }
    std::string operator()(dsp::OscillatorError error) const { return dsp::to_string(error); }
    std::string operator()(dsp::FilterError error) const { return dsp::to_string(error); }
    std::string operator()(const sstv::SstvError& error) const { return sstv::to_string(error); }
    std::string operator()(const rx::DecoderError& error) const { return rx::to_string(error); }
    std::string operator()(const RigPortError& error) const { return to_string(error); }
    std::string operator()(const RigScriptError& error) const { return to_string(error); }
    std::string operator()(const std::shared_ptr<const tmpl::TemplateError>& error) const {
        // A null pointer is worded as an empty text, since dereferencing it would be undefined.
        return error ? tmpl::to_string(*error) : std::string();
    }
    std::string operator()(const DecodeFailure& failure) const {
        // Sample 48000 gives "48000: " and the decoder's text, which to_string sets after "receive
        // decoding failed at sample ".
        return std::to_string(failure.sample) + ": " + rx::to_string(failure.error);
    }
    std::string operator()(std::string_view label) const { return std::string(label); }
    std::string operator()(const audio::DeviceLost& lost) const { return audio::to_string(lost); }
};

}  // namespace

AppError AppError::receive(const rx::ReceiveError& error) {
    switch (error.kind()) {
        case rx::ReceiveErrorKind::Demodulator:
            return demodulator(error.demodulator_error());
        case rx::ReceiveErrorKind::Sstv:
            return sstv(error.decoder_error());
        case rx::ReceiveErrorKind::Decode:
            return decode(error.sample(), error.decoder_error());
        case rx::ReceiveErrorKind::StagingTail:
            return staging_tail(error.decoder_error());
        case rx::ReceiveErrorKind::SlantRefinement:
            return slant_refinement(error.decoder_error());
        case rx::ReceiveErrorKind::CaptureOverrun:
            return capture_overrun();
        // Leaves the switch for the fallback below, which a value outside the enumeration would
        // reach as well.
        case rx::ReceiveErrorKind::Unavailable:
            break;
    }
    return state_unavailable("reception");
}

std::string to_string(const AppError& error) {
    // Runs for every kind, before the switch. A payload type added to the variant with no overload
    // that accepts it stops this line compiling.
    const std::string payload = std::visit(PayloadText{}, error.payload());
    switch (error.kind()) {
        case AppErrorKind::NoOutputDevice:
            return "no output device is selected";
        case AppErrorKind::PlaybackClosed:
            return "playback closed before the transmission started";
        case AppErrorKind::Decode:
            return "receive decoding failed at sample " + payload;
        case AppErrorKind::StagingTail:
            return "staging the refinement tail failed: " + payload;
        case AppErrorKind::SlantRefinement:
            return "slant refinement failed: " + payload;
        case AppErrorKind::CaptureOverrun:
            return "reception could not be restarted after a capture overrun";
        case AppErrorKind::PlaybackStarved:
            return "audio playback ran out of samples";
        case AppErrorKind::StateUnavailable:
            return payload + " state is unavailable";
        case AppErrorKind::PlaybackStalled:
            return "audio playback stalled: nothing was played for 3 s";
        case AppErrorKind::PlaybackOverdue:
            return "audio playback ran 5 s past the length of the transmission";
        case AppErrorKind::PlaybackLost:
            return "playback stopped: " + payload;
        // Wrapped component errors, Audio to TemplateFailure, end here. So does a new kind given
        // no case of its own, and with a monostate payload it would show an empty line.
        default:
            return payload;
    }
}

}  // namespace tessaron::app
