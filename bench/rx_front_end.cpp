// How fast the receive side listens: 60 s of Martin 1 encoder audio at 48 kHz (the VIS header and
// 131 of its lines) in capture-sized blocks of 4,096 samples, through the receive front end alone
// and through the front end and the line decoder with its sync tracker. The counters give seconds
// of audio per second of CPU (`realtime`, the goal for both together is at least 100) and its
// inverse, CPU seconds per second of audio (`cpu_per_audio`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/tx/test_audio.hpp"
#include "sstv/tx/test_support.hpp"
#include "sstv_rx/demodulator/front_end.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace {

using namespace tessaron;

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t BLOCK = 4096;

const std::vector<float>& minute_of_audio() {
    static const std::vector<float> audio = sstv::test::transmission_audio(
        sstv::SstvMode::Martin1, sstv::test::picture_for(sstv::SstvMode::Martin1, sstv::test::pattern), RATE,
        std::nullopt, 60 * RATE);
    return audio;
}

void report(benchmark::State& state, std::uint64_t samples) {
    const double audio_seconds = static_cast<double>(samples) / RATE;
    state.counters["realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_audio"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void front_end_only(benchmark::State& state) {
    const std::vector<float>& audio = minute_of_audio();
    std::uint64_t samples = 0;
    for (auto _ : state) {
        auto front_end = rx::ReceiveFrontEnd::create(RATE);
        for (std::size_t at = 0; at < audio.size(); at += BLOCK) {
            auto block =
                front_end->process_block(std::span(audio).subspan(at, std::min(BLOCK, audio.size() - at)));
            if (!block) {
                state.SkipWithError(rx::to_string(block.error()).c_str());
                return;
            }
            benchmark::DoNotOptimize(block->frequency.data());
        }
        samples += audio.size();
    }
    report(state, samples);
}

void front_end_and_decoder(benchmark::State& state) {
    const std::vector<float>& audio = minute_of_audio();
    std::uint64_t samples = 0;
    for (auto _ : state) {
        rx::test::ReceiveChain chain(*rx::ReceiveFrontEnd::create(RATE), false);
        if (auto fed = chain.feed_all(audio, BLOCK); !fed) {
            state.SkipWithError(fed.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(chain.decoder()->picture().pixels.data());
        samples += audio.size();
    }
    report(state, samples);
}

BENCHMARK(front_end_only)->Unit(benchmark::kMillisecond);
BENCHMARK(front_end_and_decoder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
