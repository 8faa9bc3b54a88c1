// Which band-pass the front end reads through (SignalConditioner): the narrow one, or on a clean
// signal the wide one. The choice follows the noise on the 1,200 Hz tone of the VIS header's bits and of
// every sync pulse, so a picture is read wide from its first line when its header was clean.
#pragma once

#include <cstddef>
#include <span>

#include "sstv_rx/front_end/demodulator/conditioner.hpp"

namespace tessaron::rx {

class BandChoice {
  public:
    // rate in Hz, above 0.
    explicit BandChoice(double rate);

    // The discriminated frequencies of consecutive samples (Hz), read through band(), with the
    // tuning offset `offset_hz` the AFC takes off them. Allocates nothing.
    void observe(std::span<const double> hz, double offset_hz);

    // Takes up the band the measured noise asks for when the latest samples lie inside a steady
    // 1,200 Hz tone, where both bands pass the same signal and the switch leaves no step in the
    // frequency; otherwise leaves the band as it is. The wide band only where `may_widen`.
    void switch_when_due(bool may_widen = true);

    // The band to read the next samples through, Narrow at first.
    Band band() const { return m_band; }

    // The smoothed variance in Hz² of the tone's frequency averaged over stretches of one period of
    // the discriminator's 2,400 Hz ripple (which the averaging leaves out), read through band():
    // the noise alone. 0 before a tone was measured.
    double steady_variance_hz2() const { return m_variance_hz2; }

  private:
    // One stretch's mean frequency, offset taken off.
    void take_mean(double hz);
    // Folds the tone that just ended into the variance and sets the band wanted.
    void end_tone();

    std::size_t m_period;  // samples per stretch, at least 1
    double m_stretch_sum = 0.0;
    std::size_t m_stretch_count = 0;
    // The current tone's means: the first EDGE_MEANS and the latest EDGE_MEANS are left out, as the
    // tone's edges pass through them.
    std::size_t m_tone_means = 0;
    double m_edge[2]{};
    double m_sum = 0.0;
    double m_squares = 0.0;
    std::size_t m_inner = 0;
    double m_variance_hz2 = 0.0;
    double m_weight = 0.0;  // the inner means behind m_variance_hz2, at most MAX_WEIGHT_MEANS
    Band m_band = Band::Narrow;
    Band m_wanted = Band::Narrow;
};

}  // namespace tessaron::rx
