// Drives the line decoder block by block: stages the demodulated samples just in time, places the
// line clock at the announced picture start or acquires it from sync pulses, and decodes each line
// group as soon as its last pixel is staged, with sync tracking and the live slant refinement in
// between. After completion it stages the tail for the rebuild. Receive thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "sstv/error.hpp"
#include "sstv_rx/decoder/input/demodulated_block.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

struct ProcessedBlock {
    std::size_t consumed = 0;                     // samples of the block taken, also after an error
    std::expected<void, sstv::SstvError> status;  // the error that ended the call, if one did
};

// Takes what the decoder can use of `block` and decodes every group that becomes complete. Returns
// at once (taking nothing) on a Complete or Stopped decoder and when a queued Stopped event is
// taken. Block checks: DemodulatedLengthMismatch, DemodulatedGap {staged end, first sample},
// SamplePositionOverflow; then the errors of staging, clock placement and decoding. A failed clock
// acquisition from sync pulses is no error: a third of the five groups it needs is dropped and it
// is tried again once as many new samples have arrived.
ProcessedBlock process_block(RxDecoder& decoder, const DemodulatedBlock& block);

// Validates and stages `count` samples of `block` from element `start` into the live staging and,
// with slant correction, the rebuild staging. StagingCapacityExceeded (nothing staged) when the
// rebuild staging would pass its capacity. Does not check the block against the staged end.
std::expected<void, sstv::SstvError> feed_demodulated_block(RxDecoder& decoder, const DemodulatedBlock& block,
                                                            std::size_t start, std::size_t count);

// After completion, the whole block into the rebuild staging only. RxNotComplete,
// DemodulatedLengthMismatch, DemodulatedGap, SamplePositionOverflow, InvalidDemodulatedSample,
// StagingDisabled without slant correction, StagingCapacityExceeded (nothing staged).
std::expected<void, sstv::SstvError> append_rebuild_block(RxDecoder& decoder, const DemodulatedBlock& block);

// Ends the picture where it stands: state Stopped with the rows counted so far and a Stopped event
// queued, so that process_block takes nothing more. For lost sync, a stall or a reset.
void stop_decoding(RxDecoder& decoder);

// Whether every sample of the next group's last pixel is staged; false once every group is done.
std::expected<bool, sstv::SstvError> next_group_ready(const RxDecoder& decoder);

// The clock of a picture announced by its VIS header: group 0 (after the Scottie prefix) begins at
// the first staged sample. RasterNotAcquired for an unusable start.
std::expected<LineClock, sstv::SstvError> initial_clock(const RxDecoder& decoder);

// Moves the decoder on to the first group whose pixel 0 lies in the live staging under `clock`,
// counting the rows before it as done; they stay black. RasterNotAcquired when there is none.
std::expected<void, sstv::SstvError> resume_at_staged_group(RxDecoder& decoder, const LineClock& clock);

}  // namespace tessaron::rx
