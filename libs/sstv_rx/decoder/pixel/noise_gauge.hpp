// How long the line decoder averages a pixel in noise, and how strongly it filters across lines.
// Each sync pulse is a steady tone, so the spread of the demodulated frequency over its middle
// measures the noise; the averaging window grows with that noise, from the pixel's own middle on a
// clean signal to many pixels in deep noise, and a noisy window is read by a clipped mean that
// keeps FM clicks from dragging it.
#pragma once

#include <cstdint>
#include <span>

#include "sstv_rx/decoder/input/staging_ring.hpp"

namespace tessaron::rx {

class NoiseGauge {
  public:
    // The staged frequency codes of the middle of one sync pulse, demodulated at `rate` Hz (above
    // 0, the same for every pulse). Fewer than 8 samples are ignored.
    void observe(const RingRuns<const std::uint16_t>& codes, double rate);

    // The smoothed variance of the demodulated frequency about its mean over a pulse, in Hz²; 0
    // before any pulse.
    double variance_hz2() const { return m_variance_hz2; }
    // What a clean pulse shows at the rate observed, with room: the discriminator's own ripple on
    // the sync tone (tone_ripple_variance_hz2) and 290 Hz². Below it a pixel keeps its own window.
    double clean_variance_hz2() const { return m_clean_hz2; }

    // The samples a pixel of `pixel_seconds` is averaged over at `rate` Hz in the noise measured so
    // far: 0 while the noise is low enough for the pixel's own window. Where the rows are filtered
    // across lines (level_spread above 0) only a colour-difference scan keeps the whole window.
    double averaging_samples(double rate, double pixel_seconds, bool colour_difference) const;

    // How far noise spreads the level (0 … 255) of a pixel of `pixel_seconds` averaged as above, as
    // if its samples were independent: 0 up to some 20 dB SNR, where rows are left as decoded; in
    // deep noise half of what the long lag's variance suggests.
    double level_spread(double rate, double pixel_seconds) const;

    // How the filter across lines weighs the rows two away from a pixel of `pixel_seconds` and its
    // neighbours along the row. In deep noise a pixel is read over a window spanning few pixels
    // along the line where they are long (ScottieDX): there the filter reaches the rows next to it
    // only, as far across the lines as along them, and in more from a window of 6 pixels to one of
    // 12. In deep noise the neighbours along the row weigh in full, as rows do: the short window
    // that keeps a pixel's detail shares little of their noise. Elsewhere 1 and 0.5.
    float far_row_weight(double rate, double pixel_seconds) const;
    float along_row_weight() const { return deep() ? 1.0f : 0.5f; }

    // Whether the noise is deep enough, some 300 Hz of deviation, for FM clicks to rule it.
    bool clicks() const { return m_variance_hz2 > CLICK_VARIANCE_HZ2; }

    // The frequencies now come from the long-lag phase advance of deep noise
    // (PhaseDiscriminator::set_deep), which repeats every `repeat_hz` (above 0), for the rest of
    // the picture.
    void read_deep(double repeat_hz) { m_repeat_hz = repeat_hz; }
    bool deep() const { return m_repeat_hz > 0.0; }

    // How far a sample may lie from a noisy window's mean before clipped_mean_hz clips it, and how
    // often the frequencies repeat (0 while they do not).
    double clip_hz() const;
    double repeat_hz() const { return m_repeat_hz; }

    // In deep noise a pixel is read over a short window too, this share of the long one.
    static constexpr double SHORT_WINDOW_SHARE = 0.4;
    // One scan's row in deep noise: its pixels' long windows' means and their short windows' (of
    // `short_samples` samples each), and room as long for the frequencies kept.
    struct EdgeRow {
        std::span<const double> long_hz;
        std::span<const double> short_hz;
        double short_samples = 0.0;
        std::span<double> kept_hz;
    };
    // The pixel frequencies of the scans of one line (all as long), each from its two means. The
    // long mean blurs what detail the picture has about a pixel; the short one is noisier. The mean
    // square of the two's difference over the pixels about it, in every scan, less the short mean's
    // noise, measures that blur, and each pixel weighs the two means by it against the noise, as a
    // Wiener filter would: the long one in a smooth stretch, the short one in detail.
    void keep_edges(std::span<const EdgeRow> rows) const;

  private:
    static constexpr double CLICK_VARIANCE_HZ2 = 90'000.0;

    double m_variance_hz2 = 0.0;
    double m_clean_hz2 = 0.0;
    bool m_observed = false;
    double m_repeat_hz = 0.0;  // 0 until deep noise is read
};

// The mean in Hz of the codes once each is clipped to within `limit_hz` of their plain mean. At
// least one code. Codes that repeat every `repeat_hz` (above 0) are each first read at the repeat
// nearest that mean, and the mean taken again so, twice, before they are clipped about it.
double clipped_mean_hz(const RingRuns<const std::uint16_t>& codes, double limit_hz, double repeat_hz = 0.0);

}  // namespace tessaron::rx
