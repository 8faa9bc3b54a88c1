// The pixel reader of the line decoder: the level of each pixel from the staged frequencies, read
// over the middle of the pixel's time clear of the glide at a scan's ends, over windows the noise
// gauge widens in noise and through a clipped mean there, and in deep noise a whole row at a time
// so that each pixel weighs its blur by the detail about it. Belongs to the receive thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/pixel/noise_gauge.hpp"
#include "sstv_rx/decoder/pixel/pixel_map.hpp"
#include "sstv_rx/decoder/sync/clock_math.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// How far the receive front end's demodulated frequency glides into the tones on either side of a
// scan: pixels closer than this to a scan's ends are read from the nearest samples clear of it.
inline constexpr std::uint64_t SCAN_EDGE_GUARD_PS = 450'000'000;  // 0.45 ms

// What pixels are read from: the staged frequencies, the clock that places the groups in them,
// and whether a window the staging lacks is a sample already discarded (while decoding live) or
// data still missing (during a re-decode).
struct PixelSource {
    const SampleStaging& staging;
    const LineClock& clock;
    bool redecoding = false;
};

class PixelReader {
  public:
    // A reader for the pixels of `mode` laid out by `profile`.
    PixelReader(sstv::SstvMode mode, const sstv::RxRasterProfile& profile);

    // SCAN_EDGE_GUARD_PS at first; 0 for a feed whose frequencies step exactly at the tone edges.
    std::uint64_t scan_edge_guard_ps() const { return m_scan_edge_guard_ps; }
    void set_scan_edge_guard_ps(std::uint64_t guard_ps) { m_scan_edge_guard_ps = guard_ps; }

    // The noise the sync pulses showed so far, which sizes the windows.
    NoiseGauge& noise() { return m_noise; }
    const NoiseGauge& noise() const { return m_noise; }
    // Measures the noise over the middle half of group `group`'s sync pulse, where it is staged.
    void observe_noise(const PixelSource& source, std::uint64_t group);

    // The duration in seconds of one pixel of a scan lasting `segment_length` ps.
    double pixel_seconds(std::uint64_t segment_length) const;

    // The level of pixel j (0 … width − 1) of the scan at segment_start for segment_length ps in
    // group `group`. A window not staged is SampleDiscarded while decoding live and
    // InsufficientStagedData during a re-decode, naming the window's first sample when it lies
    // before the staging, else the later of it and the staged end; clock arithmetic fails with
    // TimeOverflow or SamplePositionOverflow.
    [[nodiscard]] std::expected<std::uint8_t, DecoderError> pixel_value(const PixelSource& source,
                                                                        std::uint64_t group,
                                                                        std::uint64_t segment_start,
                                                                        std::uint64_t segment_length,
                                                                        std::uint64_t j) const;
    // The plain mean frequency of `window`, unstaged as for pixel_value.
    [[nodiscard]] std::expected<double, DecoderError> mean_hz(const PixelSource& source,
                                                              const SampleWindow& window) const;

    // One scan of a group: its channel and the line of the group it belongs to.
    struct ScanKey {
        sstv::ScanChannel channel;
        std::uint8_t line_in_group;
    };
    // Reads pixel j of every scan in `scans`, in order, for each column j, each scan shortened by
    // `trim_ps` at its end, and hands the values to `write`(j, values). A missing scan is
    // UnsupportedRxMode; the first unreadable pixel ends the group with its error.
    template <std::size_t N, typename Write>
    [[nodiscard]] std::expected<void, DecoderError> read_columns(const PixelSource& source,
                                                                 std::uint64_t group,
                                                                 const std::array<ScanKey, N>& scans,
                                                                 std::uint64_t trim_ps, Write write);

  private:
    // The mean frequencies of a pixel, over its window grown to `averaging` samples where it is
    // shorter, and with `with_short` over a short window too (NoiseGauge::SHORT_WINDOW_SHARE);
    // without, the short mean is the long one.
    struct PixelMeans {
        double long_hz = 0.0;
        double short_hz = 0.0;
        double short_samples = 0.0;
    };
    [[nodiscard]] std::expected<PixelMeans, DecoderError> pixel_means(
        const PixelSource& source, std::uint64_t group, std::uint64_t segment_start,
        std::uint64_t segment_length, std::uint64_t j, double averaging, bool with_short) const;
    [[nodiscard]] std::expected<std::uint8_t, DecoderError> averaged_pixel_value(
        const PixelSource& source, std::uint64_t group, std::uint64_t segment_start,
        std::uint64_t segment_length, std::uint64_t j, double averaging) const;
    // A whole scan's row in deep noise, each pixel read over both windows into the long and short
    // means of row `scan`. Where a pixel is unreadable the means before it are kept and its column
    // and error returned.
    struct RowFailure {
        std::size_t column = 0;
        DecoderError error;
    };
    std::optional<RowFailure> read_deep_row(const PixelSource& source, std::uint64_t group,
                                            const sstv::ScanSlot& slot, double averaging, std::size_t scan);
    [[nodiscard]] std::expected<double, DecoderError> clipped_mean_hz_of(const PixelSource& source,
                                                                         const SampleWindow& window) const;
    DecoderError unstaged_error(const PixelSource& source, std::uint64_t lo) const;

    sstv::SstvMode m_mode;
    sstv::RxRasterProfile m_profile;
    std::size_t m_width = 0;
    bool m_narrow = false;
    std::uint64_t m_scan_edge_guard_ps = SCAN_EDGE_GUARD_PS;
    NoiseGauge m_noise;
    // Room for the rows of means of every scan of a group in deep noise, and what they keep.
    static constexpr std::size_t MAX_SCANS = 4;
    struct DeepRow {
        std::vector<double> long_hz;
        std::vector<double> short_hz;
        std::vector<double> kept_hz;
        double short_samples = 0.0;
    };
    std::array<DeepRow, MAX_SCANS> m_deep_rows;
};

template <std::size_t N, typename Write>
[[nodiscard]] std::expected<void, DecoderError> PixelReader::read_columns(const PixelSource& source,
                                                                          std::uint64_t group,
                                                                          const std::array<ScanKey, N>& scans,
                                                                          std::uint64_t trim_ps,
                                                                          Write write) {
    std::array<sstv::ScanSlot, N> slots{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<sstv::ScanSlot> slot =
            sstv::find_scan_segment(m_profile, scans[i].channel, scans[i].line_in_group);
        if (!slot) {
            return std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
        }
        slots[i] = *slot;
        slots[i].length -= std::min(trim_ps, slots[i].length);
    }
    // The noise a scan is averaged in is the same for every pixel of the group.
    std::array<double, N> averaging{};
    std::array<bool, N> colour_difference{};
    for (std::size_t i = 0; i < N; ++i) {
        colour_difference[i] =
            scans[i].channel == sstv::ScanChannel::Ry || scans[i].channel == sstv::ScanChannel::By;
        averaging[i] = m_noise.averaging_samples(source.clock.rate, pixel_seconds(slots[i].length),
                                                 colour_difference[i]);
    }
    // In deep noise the scans other than colour differences are read a whole row at a time, so that
    // each pixel can weigh its blur by the line's detail about it. The colour differences, whose
    // noise weighs up to twice as much in RGB, keep the long window.
    static_assert(N <= MAX_SCANS);
    std::array<bool, N> deep{};
    std::array<std::optional<RowFailure>, N> failures{};
    std::array<NoiseGauge::EdgeRow, N> edge_rows{};
    std::size_t deep_count = 0;
    std::size_t readable = m_width;
    for (std::size_t i = 0; i < N; ++i) {
        deep[i] = m_noise.deep() && !colour_difference[i];
        if (deep[i]) {
            failures[i] = read_deep_row(source, group, slots[i], averaging[i], i);
            readable = std::min(readable, failures[i] ? failures[i]->column : readable);
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (deep[i]) {
            DeepRow& row = m_deep_rows[i];
            edge_rows[deep_count++] = {std::span(row.long_hz).first(readable),
                                       std::span(row.short_hz).first(readable), row.short_samples,
                                       std::span(row.kept_hz).first(readable)};
        }
    }
    m_noise.keep_edges(std::span(edge_rows).first(deep_count));
    std::array<std::uint8_t, N> values{};
    for (std::uint64_t j = 0; j < m_width; ++j) {
        for (std::size_t i = 0; i < N; ++i) {
            if (deep[i]) {
                if (failures[i] && failures[i]->column == j) {
                    return std::unexpected(failures[i]->error);
                }
                values[i] = pixel_level(m_deep_rows[i].kept_hz[j], m_narrow);
                continue;
            }
            const auto value =
                averaged_pixel_value(source, group, slots[i].start, slots[i].length, j, averaging[i]);
            if (!value) {
                return std::unexpected(value.error());
            }
            values[i] = *value;
        }
        write(j, values);
    }
    return {};
}

}  // namespace tessaron::rx
