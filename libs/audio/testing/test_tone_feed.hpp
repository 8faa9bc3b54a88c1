// Test support: keeps a playback writer's ring topped up with a sine tone, in chunks of 1,024
// samples, counting what it wrote in the playback state.
#pragma once

#include "audio/playback.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace tessaron::audio::host::testing {

class TestToneFeed {
  public:
    TestToneFeed(PlaybackWriter& writer, double frequency, double amplitude)
        : m_writer(writer), m_step(frequency / writer.sample_rate()), m_amplitude(amplitude) {}

    // Fills every whole free chunk of the ring.
    void fill() {
        while (m_writer.free_slots() >= m_chunk.size()) {
            for (float& sample : m_chunk) {
                sample = static_cast<float>(m_amplitude * std::sin(2.0 * std::numbers::pi * m_phase));
                m_phase = std::fmod(m_phase + m_step, 1.0);
            }
            m_writer.state().written += m_writer.push(m_chunk);
        }
    }

  private:
    PlaybackWriter& m_writer;
    double m_step;
    double m_amplitude;
    double m_phase = 0.0;
    std::vector<float> m_chunk = std::vector<float>(1'024);
};

}  // namespace tessaron::audio::host::testing
