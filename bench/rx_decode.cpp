// How fast the receive decoding core runs: an ideal demodulated feed of Martin 1 and of PD290 at
// 48 kHz through validation, staging (live and rebuild), the sync observation of every group, the
// line decoder and the live slant refinement; and the rebuild of a finished PD290 picture. The
// counter `realtime` is seconds of audio per second of CPU; the goal is at least 200, and a PD290
// rebuild under 1 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/decode_driver.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"

namespace {

namespace rx = tessaron::rx;
namespace sstv = tessaron::sstv;
namespace testing = tessaron::rx::testing;

constexpr std::uint32_t RATE = 48000;
constexpr std::uint64_t PICTURE_START = 82'080;  // after the preamble and VIS header
constexpr std::size_t TAIL_SAMPLES = RATE;       // 1 s after the picture

// The whole feed made once, then replayed: the benchmark times the decoder, not the feed.
class RecordedFeed {
  public:
    RecordedFeed(sstv::SstvMode mode, std::size_t tail) {
        const auto tones = testing::picture_tones(testing::noise_picture(mode), mode);
        testing::IdealFeed feed(tones, RATE, {.first_sample = PICTURE_START});
        const double seconds = static_cast<double>(sstv::picture_duration_ps(mode)) / 1e12;
        m_frequency.resize(static_cast<std::size_t>(seconds * RATE) + 4 * RATE + tail);
        m_sync.resize(m_frequency.size());
        feed.fill(m_frequency, m_sync);
    }

    void rewind() { m_position = 0; }
    std::uint64_t position() const { return PICTURE_START + m_position; }
    void fill(std::span<float> frequency, std::span<float> sync) {
        std::copy_n(m_frequency.begin() + static_cast<std::ptrdiff_t>(m_position), frequency.size(),
                    frequency.begin());
        std::copy_n(m_sync.begin() + static_cast<std::ptrdiff_t>(m_position), sync.size(), sync.begin());
        m_position += frequency.size();
    }

  private:
    std::vector<float> m_frequency;
    std::vector<float> m_sync;
    std::size_t m_position = 0;
};

void decode_ideal_feed(benchmark::State& state, sstv::SstvMode mode) {
    RecordedFeed feed(mode, 0);
    std::uint64_t samples = 0;
    for (auto _ : state) {
        feed.rewind();
        rx::RxDecoder decoder = *rx::RxDecoder::create(mode, RATE, true, true);
        testing::DecodeDriver<RecordedFeed> driver(feed);
        if (!driver.run(decoder) || decoder.state() != rx::DecoderState::complete()) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        samples += feed.position() - PICTURE_START;
        benchmark::DoNotOptimize(decoder.picture().pixels.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(samples) / RATE, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(decode_ideal_feed, martin1, sstv::SstvMode::Martin1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_ideal_feed, pd290, sstv::SstvMode::Pd290)->Unit(benchmark::kMillisecond);

void rebuild_pd290(benchmark::State& state) {
    RecordedFeed feed(sstv::SstvMode::Pd290, TAIL_SAMPLES);
    rx::RxDecoder decoder = *rx::RxDecoder::create(sstv::SstvMode::Pd290, RATE, true, true);
    testing::DecodeDriver<RecordedFeed> driver(feed);
    if (!driver.run(decoder) || !driver.stage_tail(decoder, TAIL_SAMPLES)) {
        state.SkipWithError("the picture did not decode");
        return;
    }
    for (auto _ : state) {
        // A rebuild leaves a Complete decoder that can be rebuilt again.
        const auto report = decoder.rebuild_after_complete();
        if (!report) {
            state.SkipWithError("the rebuild failed");
            return;
        }
        benchmark::DoNotOptimize(report->rate);
    }
}
BENCHMARK(rebuild_pd290)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
