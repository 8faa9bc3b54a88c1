/*
 * Pins down the kinds, texts and equality of the application's error value. A table runs through
 * the kinds in numeric order and checks each text word for word, and a second table sends receive
 * errors through the mapping and compares both value and text. The last two tests cover what
 * equality and copying rest on: a template failure is shared by pointer, and the kind counts even
 * where payloads are the same.
 */
#include "values/app_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace tessaron::app {
namespace {

TEST(AppError, EveryVariantInOrderWithItsText) {
    // One decoder error serves the Sstv, Decode, StagingTail and SlantRefinement rows. Its
    // expected text is asked of rx::to_string, so these rows check only the words put around it
    // and not the decoder's own wording.
    const rx::DecoderError gap = rx::DecoderError::demodulated_gap(10, 12);
    const std::string gap_text = rx::to_string(gap);
    struct Case {
        AppError error;
        AppErrorKind kind;
        std::string text;
    };
    // A row's position has to equal its kind's number, from Audio at 0 to PlaybackLost at 18; a
    // row put in the wrong place fails the loop below.
    const Case cases[] = {
        {AppError::audio(audio::AudioError::no_device("USB Audio")), AppErrorKind::Audio,
         "no audio device named `USB Audio` is available"},
        {AppError::demodulator(rx::DemodulatorError::sample_rate_too_low(5'999)), AppErrorKind::Demodulator,
         "sample rate 5999 Hz is too low for SSTV"},
        {AppError::oscillator(dsp::OscillatorError::AboveNyquist), AppErrorKind::Oscillator,
         "tone frequency must be below the Nyquist frequency"},
        {AppError::filter(dsp::FilterError::InvalidRate), AppErrorKind::Filter,
         "sample rate must be finite and positive"},
        {AppError::sstv(gap), AppErrorKind::Sstv, gap_text},
        {AppError::rig_port(RigPortError{RigPortErrorKind::Closed}), AppErrorKind::RigPort,
         "rigctld closed the connection"},
        {AppError::rig_script(RigScriptError{RigScriptErrorKind::NotATable}), AppErrorKind::RigScript,
         "rigcontrol.lua has to return a table of functions"},
        {AppError::template_failure(std::make_shared<const tmpl::TemplateError>(
             tmpl::TemplateError::missing_variable("station.qth"))),
         AppErrorKind::TemplateFailure, "template variable `station.qth` was not provided"},
        {AppError::no_output_device(), AppErrorKind::NoOutputDevice, "no output device is selected"},
        {AppError::playback_closed(), AppErrorKind::PlaybackClosed,
         "playback closed before the transmission started"},
        {AppError::decode(48'000, gap), AppErrorKind::Decode,
         "receive decoding failed at sample 48000: " + gap_text},
        {AppError::staging_tail(gap), AppErrorKind::StagingTail,
         "staging the refinement tail failed: " + gap_text},
        {AppError::slant_refinement(gap), AppErrorKind::SlantRefinement,
         "slant refinement failed: " + gap_text},
        {AppError::capture_overrun(), AppErrorKind::CaptureOverrun,
         "reception could not be restarted after a capture overrun"},
        {AppError::playback_starved(), AppErrorKind::PlaybackStarved, "audio playback ran out of samples"},
        {AppError::state_unavailable("transmit"), AppErrorKind::StateUnavailable,
         "transmit state is unavailable"},
        {AppError::playback_stalled(), AppErrorKind::PlaybackStalled,
         "audio playback stalled: nothing was played for 3 s"},
        {AppError::playback_overdue(), AppErrorKind::PlaybackOverdue,
         "audio playback ran 5 s past the length of the transmission"},
        {AppError::playback_lost({"USB Audio", "unplugged", audio::DeviceLostKind::Disconnected}),
         AppErrorKind::PlaybackLost, "playback stopped: USB Audio: unplugged"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Holds the enumerators to their numbers: renumbering one, or inserting one in the middle,
        // shifts it away from its row index.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].kind), i);
        EXPECT_EQ(cases[i].error.kind(), cases[i].kind);
        EXPECT_EQ(to_string(cases[i].error), cases[i].text);
        EXPECT_EQ(error_text(cases[i].error), cases[i].text);
    }
    // The transmit side's picture errors are Sstv too.
    const AppError refused = AppError::sstv(sstv::SstvError::unsupported_tx_mode(sstv::SstvMode::Avt90));
    // Same kind as the decoder error in the table but another payload type, so both overloads of
    // the factory are covered and both texts come out without a prefix.
    EXPECT_EQ(refused.kind(), AppErrorKind::Sstv);
    EXPECT_EQ(to_string(refused), "transmit encoding is not implemented for Avt90");
}

// Every receive error becomes the application's variant of the same meaning with the same text.
TEST(AppError, AReceiveErrorKeepsItsMeaningAndText) {
    const rx::DecoderError gap = rx::DecoderError::demodulated_gap(10, 12);
    // Each pair holds what the receive thread reports and what the user's side should get; the
    // last one turns into a kind with another name, carrying the label "reception".
    const std::pair<rx::ReceiveError, AppError> cases[] = {
        {rx::ReceiveError::demodulator(rx::DemodulatorError::non_finite_sample(7)),
         AppError::demodulator(rx::DemodulatorError::non_finite_sample(7))},
        {rx::ReceiveError::sstv(gap), AppError::sstv(gap)},
        {rx::ReceiveError::decode(48'000, gap), AppError::decode(48'000, gap)},
        {rx::ReceiveError::staging_tail(gap), AppError::staging_tail(gap)},
        {rx::ReceiveError::slant_refinement(gap), AppError::slant_refinement(gap)},
        {rx::ReceiveError::capture_overrun(), AppError::capture_overrun()},
        {rx::ReceiveError::unavailable(), AppError::state_unavailable("reception")},
    };
    for (const auto& [received, expected] : cases) {
        // Equality covers kind and payload, so a Decode that lost its sample 48000 or its decoder
        // error would fail here.
        EXPECT_EQ(AppError::receive(received), expected);
        // The two to_string functions word these errors separately, so changing a sentence such as
        // the capture overrun's on one side alone breaks this check.
        EXPECT_EQ(to_string(AppError::receive(received)), rx::to_string(received));
    }
}

TEST(AppError, ACopyOfATemplateFailureSharesTheErrorAndOutlivesTheOriginal) {
    // Held in an optional so that the original can be destroyed while the copy is still in scope.
    std::optional<AppError> original =
        AppError::template_failure(std::make_shared<const tmpl::TemplateError>(tmpl::render_size_error()));
    const AppError copy = *original;
    // Shared pointers compare by address and not by the error they point to, so a copy that cloned
    // the template error would be unequal.
    EXPECT_EQ(copy, *original);
    EXPECT_EQ(std::get<std::shared_ptr<const tmpl::TemplateError>>(copy.payload()),
              std::get<std::shared_ptr<const tmpl::TemplateError>>(original->payload()));
    // Drops the original's reference; the copy's own one now keeps the template error alive for
    // the text below.
    original.reset();
    EXPECT_EQ(to_string(copy), "invalid render dimensions: image size overflow");
}

TEST(AppError, VariantsWithTheSamePayloadTypeStayApart) {
    // The three factories below store this same decoder error as the same payload type, so only
    // the kind can tell the results apart. An equality that looked at the payload alone would
    // fail.
    const rx::DecoderError error{rx::DecoderErrorKind::TimeOverflow};
    EXPECT_NE(AppError::sstv(error), AppError::staging_tail(error));
    EXPECT_NE(AppError::staging_tail(error), AppError::slant_refinement(error));
}

}  // namespace
}  // namespace tessaron::app
