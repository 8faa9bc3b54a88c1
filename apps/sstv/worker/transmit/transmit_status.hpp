// The progress of one transmission or tone, shared by its worker and the application under one
// mutex; the application keeps a copy for the window.
#pragma once

#include "base/slot.hpp"
#include "dsp/filter_error.hpp"
#include "dsp/oscillator_error.hpp"
#include "values/app_error.hpp"

#include <cstdint>
#include <optional>

namespace tessaron::app {

enum class TransmitPhase : std::uint8_t {
    Idle = 0,
    Preparing = 1,
    Sounding = 2,
    Written = 3,
    Complete = 4,
    Stopped = 5,
    Failed = 6,
};

struct TransmitStatus {
    std::optional<AppError> failure{};
    std::uint64_t samples_written = 0;  // pushed into the playback ring
    std::uint64_t total_samples = 0;    // of the whole transmission; 0 for a tone
    std::uint64_t leader_samples = 0;   // preamble, VIS header and any prefix; 0 for a tone
    std::uint64_t picture_samples = 0;  // 0 for a tone
    std::uint64_t lines = 0;            // the mode's lines; 0 for a tone
    TransmitPhase phase = TransmitPhase::Preparing;
};

// The worker's status as the worker and the application share it. A worker that died while
// holding it marks it unavailable, which stands for a poisoned lock.
using TransmitStatusSlot = base::Slot<TransmitStatus>;

// Sets the phase under the lock; a poisoned lock leaves the status unchanged. Any thread.
void set_transmit_phase(TransmitStatusSlot& status, TransmitPhase phase);

// Whether a transmission or tone is under way: phases 1 to 3.
bool transmission_under_way(TransmitPhase phase);

// Phase 6 with `failure` in place of any earlier one; a poisoned lock leaves the status unchanged.
void record_failure(TransmitStatusSlot& status, AppError failure);

// The picture worker's oscillator failures, wrapped as Oscillator.
void record_transmit_failure(TransmitStatusSlot& status, dsp::OscillatorError error);

// The tune worker's oscillator set-up failures, wrapped as Filter.
void record_tone_failure(TransmitStatusSlot& status, dsp::FilterError error);

}  // namespace tessaron::app
