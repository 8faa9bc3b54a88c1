#include "sstv_rx/session/look_back.hpp"

#include <algorithm>
#include <span>

namespace tessaron::rx {
namespace {

std::size_t groups_in_samples(std::uint64_t line_period_ps, std::uint32_t rate) {
    // Picoseconds to samples without overflow: a line period is below 2 s.
    return static_cast<std::size_t>(LookBack::GROUPS * (line_period_ps / 1'000'000) * rate / 1'000'000);
}

std::uint64_t longest_line_period_ps() {
    return std::ranges::max(sstv::MODE_CATALOGUE, {}, &sstv::ModeSpec::line_period_ps).line_period_ps;
}

}  // namespace

LookBack::LookBack(std::uint32_t rate)
    : m_rate(rate), m_capacity(groups_in_samples(longest_line_period_ps(), rate)) {}

void LookBack::append(const DemodulatedBlock& block) {
    if (block.frequency.empty()) {
        return;
    }
    if (m_frequency.empty() || m_first_sample + m_frequency.size() != block.first_sample) {
        clear();
        m_first_sample = block.first_sample;
    }
    m_frequency.insert(m_frequency.end(), block.frequency.begin(), block.frequency.end());
    m_sync.insert(m_sync.end(), block.sync.begin(), block.sync.end());
    // Trimmed once an eighth of the capacity is over, so that at most 1⅛ capacities are held
    // (64 groups of the longest mode are some 34 MB at 48 kHz) and each sample is moved about
    // eight times.
    if (m_frequency.size() > m_capacity + m_capacity / 8) {
        const auto drop = static_cast<std::ptrdiff_t>(m_frequency.size() - m_capacity);
        m_frequency.erase(m_frequency.begin(), m_frequency.begin() + drop);
        m_sync.erase(m_sync.begin(), m_sync.begin() + drop);
        m_first_sample += static_cast<std::uint64_t>(drop);
    }
}

void LookBack::clear() {
    m_frequency.clear();
    m_sync.clear();
}

DemodulatedBlock LookBack::recent(sstv::SstvMode mode) const {
    const std::size_t count =
        std::min(m_frequency.size(), groups_in_samples(sstv::mode_spec(mode).line_period_ps, m_rate));
    const std::size_t from = m_frequency.size() - count;
    return {std::span(m_frequency).subspan(from), std::span(m_sync).subspan(from), m_first_sample + from};
}

}  // namespace tessaron::rx
