// The time budget of one transmission — leader, picture and tail — and its length in samples,
// so the transmit worker can size its work and map played samples to picture rows.
#pragma once

#include <cstdint>
#include <optional>

#include "sstv/image/mode.hpp"
#include "sstv_fskid/encoder.hpp"

namespace tessaron::sstv {

// ⌈time_ps × rate ÷ 10^12⌉, exact: the sample at which a tone ending at `time_ps` ends. Always
// fits 64 bits (2^64 ps × 2^32 Hz ÷ 10^12 < 2^57).
std::uint64_t sample_position(std::uint64_t time_ps, std::uint32_t rate_hz);

struct TransmitBudget {
    std::uint64_t leader_ps = 0;   // preamble, VIS header and, for Scottie modes, the prefix
    std::uint64_t picture_ps = 0;  // every line group
    std::uint64_t tail_ps = 0;     // the FSK ID part, if any, and the closing silence

    std::uint64_t total_ps() const { return leader_ps + picture_ps + tail_ps; }
};

// The budget of sending `mode` with the FSK ID frame `fsk`, if any. It ends exactly where the
// ToneSequencer's last tone ends.
TransmitBudget transmit_budget(SstvMode mode, const std::optional<fskid::FskIdFrame>& fsk);

struct SampleBudget {
    std::uint64_t leader_samples = 0;
    std::uint64_t picture_samples = 0;
    std::uint64_t total_samples = 0;
};

// Each part's own time rounded up to samples at `rate_hz`; the total from the total time.
SampleBudget sample_budget(const TransmitBudget& budget, std::uint32_t rate_hz);

}  // namespace tessaron::sstv
