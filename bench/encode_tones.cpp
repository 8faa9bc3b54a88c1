// How fast the transmit side makes audio: PD290 (about 289 s on air) through the tone sequencer
// and the oscillator at 48 kHz, in the transmit worker's 1,024-sample chunks with its gain pass.
// The counter `realtime` is seconds of audio per second of CPU; the goal is at least 1,000.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/tx/tone_renderer.hpp"
#include "sstv/tx/transmission.hpp"

namespace {

using namespace tessaron;

sstv::RgbPicture test_picture(sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    sstv::RgbPicture picture = sstv::RgbPicture::black(spec.width, spec.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            picture.at(x, y) = {static_cast<std::uint8_t>(x * 3 + y), static_cast<std::uint8_t>(x ^ y),
                                static_cast<std::uint8_t>(255 - y)};
        }
    }
    return picture;
}

void encode_tones(benchmark::State& state, sstv::SstvMode mode, std::uint32_t rate) {
    const sstv::RgbPicture picture = test_picture(mode);
    const float gain = 0.64f;
    std::array<float, 1024> chunk{};
    std::uint64_t samples = 0;
    for (auto _ : state) {
        auto renderer =
            sstv::ToneRenderer::create(*sstv::ToneSequencer::create(picture, mode, std::nullopt), rate);
        if (!renderer) {
            state.SkipWithError("renderer refused the rate");
            return;
        }
        while (true) {
            const auto count = renderer->fill(chunk);
            if (!count) {
                state.SkipWithError(dsp::to_string(count.error()).c_str());
                return;
            }
            if (*count == 0) {
                break;
            }
            for (std::size_t i = 0; i < *count; ++i) {
                chunk[i] *= gain;
            }
            benchmark::DoNotOptimize(chunk.data());
            samples += *count;
        }
    }
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(encode_tones, Pd290_48k, sstv::SstvMode::Pd290, 48000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_tones, Robot36_48k, sstv::SstvMode::Robot36, 48000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
