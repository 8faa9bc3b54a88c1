/*
 * Writes phases and failures into the shared transmit status under its lock; the two typed
 * recorders wrap their error and go through record_failure.
 */
#include "worker/transmit/transmit_status.hpp"

#include <utility>

namespace tessaron::app {

void set_transmit_phase(TransmitStatusSlot& status, TransmitPhase phase) {
    (void)status.lock([phase](TransmitStatus& s) { s.phase = phase; });
}

void record_failure(TransmitStatusSlot& status, AppError failure) {
    (void)status.lock([&failure](TransmitStatus& s) {
        // Both fields change under one lock, so nobody holding it sees Failed without its error.
        s.phase = TransmitPhase::Failed;
        s.failure = std::move(failure);
    });
}

void record_transmit_failure(TransmitStatusSlot& status, dsp::OscillatorError error) {
    record_failure(status, AppError::oscillator(error));
}

void record_tone_failure(TransmitStatusSlot& status, dsp::FilterError error) {
    record_failure(status, AppError::filter(error));
}

// Written still counts, as the ring may hold samples yet to be played.
bool transmission_under_way(TransmitPhase phase) {
    return phase == TransmitPhase::Preparing || phase == TransmitPhase::Sounding ||
           phase == TransmitPhase::Written;
}

}  // namespace tessaron::app
