#include "sstv_rx/front_end/vis/leader_tuner.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr double BLOCK_SECONDS = 0.01;
constexpr std::uint32_t STEADY_BLOCKS = 20;
// A block's readings of a clean tone lie within a few hertz of each other; noise or picture
// content spreads them.
constexpr double MAX_BLOCK_SPREAD_HZ = 25.0;
// How far a block's mean may wander from the run's and still belong to the same tone.
constexpr double MAX_DRIFT_HZ = 10.0;
constexpr std::uint32_t MIN_BLOCK_READINGS = 8;

}  // namespace

LeaderTuner::LeaderTuner(double rate)
    : m_block_length(
          std::max<std::uint64_t>(base::saturating_round<std::uint64_t>(BLOCK_SECONDS * rate), 1)) {}

std::optional<double> LeaderTuner::finish_block() {
    const Sums block = m_block;
    m_block = {};
    m_block_samples = 0;
    const double mean = block.count > 0 ? block.sum / block.count : 0.0;
    const double spread_squared = block.count > 0 ? block.squares / block.count - mean * mean : 0.0;
    const bool steady = block.count >= MIN_BLOCK_READINGS &&
                        spread_squared <= MAX_BLOCK_SPREAD_HZ * MAX_BLOCK_SPREAD_HZ &&
                        std::fabs(mean - LEADER_HZ) <= MAX_OFFSET_HZ;
    if (!steady) {
        m_run_blocks = 0;
        m_run_sum = 0.0;
        return std::nullopt;
    }
    if (m_run_blocks > 0 && std::fabs(mean - m_run_sum / m_run_blocks) > MAX_DRIFT_HZ) {
        m_run_blocks = 0;
        m_run_sum = 0.0;
    }
    m_run_sum += mean;
    ++m_run_blocks;
    if (m_run_blocks != STEADY_BLOCKS) {
        return std::nullopt;
    }
    return m_run_sum / m_run_blocks - LEADER_HZ;
}

}  // namespace tessaron::rx
