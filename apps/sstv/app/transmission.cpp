/*
 * Carries a started transmission or tone to its end, one step per frame. follow_transmission
 * copies the worker's status into app.output, and decide weighs that copy against the rig state
 * and the stream's counters. Success, failure and a passed tone deadline all leave through
 * end_transmission, which drops the stream and the worker handle. Code that runs after it must
 * therefore not touch the stream, which is why the helpers return false once they have ended the
 * transmission and decide returns at once.
 */
#include "app/transmission.hpp"

#include "app/app.hpp"
#include "app/lost_stream.hpp"
#include "audio/audio_error.hpp"

#include <string>

namespace tessaron::app {
namespace {

// The text is set first and survives, because end_transmission leaves last_error alone.
void fail_transmission(App& app, const AppError& error) {
    app.last_error = error_text(error);
    end_transmission(app, TransmitPhase::Failed);
}

// The worker's status as the pump copies it; a dead worker's status counts as failed.
TransmitStatus copied_status(TransmitStatusSlot& slot) {
    auto copy = slot.lock([](TransmitStatus& status) { return status; });
    if (!copy) {
        return TransmitStatus{.failure = AppError::state_unavailable("transmit"),
                              .phase = TransmitPhase::Failed};
    }
    return std::move(*copy);
}

// The rig dropped out under a keyed transmission: an error it reported, or a worker that ended
// (Failed or Disconnected) without one.
std::optional<AppError> keyed_rig_failure(const App& app) {
    // Rig trouble matters only to a keyed transmission; one sent without keying carries on.
    if (!app.output.keyed) {
        return std::nullopt;
    }
    if (app.rig_error) {
        return app.rig_error;
    }
    // Keying can clear an error the worker had already reported, so the state alone must also be
    // enough.
    if (app.rig_state == RigState::Failed || app.rig_state == RigState::Disconnected) {
        return AppError::state_unavailable("rig control");
    }
    return std::nullopt;
}

// The output device went away: the stream will take no more samples, so the transmission ends
// here and the loss is shown as a lost capture device is. Returns false when it ended.
bool output_still_there(App& app) {
    if (!app.output.output_stream) {
        return true;
    }
    // Taken before the transmission is ended, since ending it destroys the stream that holds the
    // report.
    std::optional<audio::DeviceLost> lost = audio::take_device_lost(app.output.output_stream->device_lost());
    if (!lost) {
        return true;
    }
    // Reads *lost before the next call moves it away.
    fail_transmission(app, AppError::playback_lost(*lost));
    report_lost_stream(app, LostStream::Output, std::move(*lost));
    return false;
}

// Starts playback once the worker has buffered enough and, when keyed, the rig transmits.
// Returns false when the transmission ended.
bool open_playback_gate(App& app) {
    TransmitOutput& output = app.output;
    const TransmitPhase phase = output.transmit_status.phase;
    // Written counts too: the worker may finish writing while the rig is still in its lead-in.
    const bool buffered = phase == TransmitPhase::Sounding || phase == TransmitPhase::Written;
    if (output.playback_started || !buffered || (output.keyed && app.rig_state != RigState::Transmitting)) {
        return true;
    }
    if (!output.output_stream) {
        fail_transmission(app, AppError::playback_closed());
        return false;
    }
    // Raised before play() so that the flag is already set when the stream begins to run.
    output.output_stream->state().active.store(true, std::memory_order_relaxed);
    if (auto played = output.output_stream->play(); !played) {
        fail_transmission(
            app, AppError::audio(audio::AudioError::backend(audio::host::to_string(played.error()))));
        return false;
    }
    output.playback_started = true;
    // The watch starts from this moment and this played count, so time spent waiting for the rig
    // is not taken for a stall.
    output.playback_watch.emplace(app.monotonic_clock(), output.output_stream->state().played.load());
    return true;
}

void decide(App& app) {
    TransmitOutput& output = app.output;
    if (!output_still_there(app)) {
        return;
    }
    // An old error is cleared first, so a failure without a text does not leave an unrelated one
    // on show.
    if (output.transmit_status.phase == TransmitPhase::Failed) {
        app.last_error.reset();
        if (output.transmit_status.failure) {
            app.last_error = error_text(*output.transmit_status.failure);
        }
        end_transmission(app, TransmitPhase::Failed);
        return;
    }
    if (const auto rig_failure = keyed_rig_failure(app)) {
        fail_transmission(app, *rig_failure);
        return;
    }
    if (!open_playback_gate(app)) {
        return;
    }
    // While the gate is still waiting, a missing stream is no failure yet; there are just no
    // counters to read.
    if (!output.output_stream) {
        return;
    }
    const audio::PlaybackState& state = output.output_stream->state();
    if (output.playback_started && state.underrun.load(std::memory_order_relaxed) > 0) {
        fail_transmission(app, AppError::playback_starved());
        return;
    }
    // All three conditions are needed: with 1000 samples written and 999 played the transmission
    // goes on, and at 1000 played it is complete.
    if (output.transmit_status.phase == TransmitPhase::Written &&
        state.writer_closed.load(std::memory_order_relaxed) &&
        state.written.load(std::memory_order_relaxed) <= state.played.load(std::memory_order_relaxed)) {
        end_transmission(app, TransmitPhase::Complete);
        return;
    }
    // Checked last, so a transmission whose samples have all been played ends as complete and not
    // as stalled.
    if (output.playback_watch) {
        if (auto stalled = output.playback_watch->check(app.monotonic_clock(), state.played.load(),
                                                        output.transmit_status.total_samples,
                                                        output.output_stream->sample_rate())) {
            fail_transmission(app, *stalled);
        }
    }
}

}  // namespace

void end_transmission(App& app, TransmitPhase phase) {
    // The stream and the worker go before the unkey command, so the rig is not released while
    // samples are still being played.
    app.output.output_stream.reset();
    app.transmitter.reset();
    app.output.playback_started = false;
    app.output.playback_watch.reset();
    app.tone_deadline.reset();
    if (app.output.keyed) {
        // Cleared before sending, so ending twice sends a single unkey.
        app.output.keyed = false;
        if (app.rig_handle && app.rig_handle->commands) {
            app.rig_handle->commands->send(RigCommand::unkey());
        }
    }
    app.output.transmit_status.phase = phase;
    // The phase already has its final value here, so the request is no longer held back as one
    // made during a transmission.
    if (app.compose.pending) {
        app.compose.pending = false;
        request_compose(app);
    }
}

void follow_transmission(App& app) {
    // Comes before the status copy: a tone that has reached its deadline is complete whatever its
    // worker reports in this frame.
    if (app.tone_deadline && app.monotonic_clock() >= *app.tone_deadline) {
        end_transmission(app, TransmitPhase::Complete);
        return;
    }
    if (!app.transmitter) {
        return;
    }
    app.output.transmit_status = copied_status(*app.transmitter->status);
    decide(app);
}

void hold_reception_while_sending(App& app) {
    const bool wanted = transmission_under_way(app.output.transmit_status.phase);
    // audio_state.hold remembers the last wanted value, even when there is no receiver to tell.
    if (wanted == app.audio_state.hold) {
        return;
    }
    app.audio_state.hold = wanted;
    if (app.audio_state.receiver) {
        app.audio_state.receiver->set_hold(wanted);
    }
}

}  // namespace tessaron::app
