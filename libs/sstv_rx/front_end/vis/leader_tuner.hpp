// Finds the 1,900 Hz leader before a VIS header and measures how far a mistuned receiver has moved
// it, so that the tone detectors can be tuned before the header is read: 100 Hz down, the header's
// 0 bits would otherwise fall on the sync detector, and 100 Hz up its start bit on the 0 detector.
#pragma once

#include <cstdint>
#include <optional>

namespace tessaron::rx {

class LeaderTuner {
  public:
    static constexpr double LEADER_HZ = 1900.0;
    // The farthest a leader may lie from 1,900 Hz: as far as the AFC corrects.
    static constexpr double MAX_OFFSET_HZ = 150.0;

    // rate in Hz, above 0.
    explicit LeaderTuner(double rate);

    // One sample's zero-crossing frequency, 0 when it completed no crossing. Returns the leader's
    // offset from 1,900 Hz once, when a tone within MAX_OFFSET_HZ of it has held steady for 200 ms;
    // a steady tone that goes on reports nothing more. Allocates nothing; inline, as the front end
    // calls it for every sample.
    std::optional<double> step(double reading_hz) {
        if (reading_hz != 0.0) {
            m_block.sum += reading_hz;
            m_block.squares += reading_hz * reading_hz;
            ++m_block.count;
        }
        if (++m_block_samples < m_block_length) {
            return std::nullopt;
        }
        return finish_block();
    }

  private:
    struct Sums {
        double sum = 0.0;
        double squares = 0.0;
        std::uint32_t count = 0;
    };

    // Ends a 10 ms block: extends the steady run with it or starts a new run.
    std::optional<double> finish_block();

    std::uint64_t m_block_length;
    std::uint64_t m_block_samples = 0;
    Sums m_block;
    double m_run_sum = 0.0;  // the means of the run's blocks, summed
    std::uint32_t m_run_blocks = 0;
};

}  // namespace tessaron::rx
