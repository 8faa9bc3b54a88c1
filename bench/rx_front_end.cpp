// How fast the receive side listens, at 48 kHz in capture-sized blocks of 4,096 samples: 60 s of
// Martin 1 encoder audio (the VIS header and 131 of its lines), and a whole PD290 transmission
// with a second of silence after it, through the receive front end alone and through the front
// end and the line decoder with its sync tracker (PD290 with slant correction, its rebuild
// included). The counters give seconds of audio per second of CPU (`realtime`) and its inverse,
// CPU seconds per second of audio (`cpu_per_audio`). The receive session must run at least 100
// times faster than real time; the goal for the front end and the decoder together is 300, to
// leave room for the rest of the session.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv_rx/front_end/front_end.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace {

using namespace tessaron;

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t BLOCK = 4096;

const std::vector<float>& audio_of(sstv::SstvMode mode) {
    static const std::vector<float> martin1 = sstv::test::transmission_audio(
        sstv::SstvMode::Martin1, sstv::test::picture_for(sstv::SstvMode::Martin1, sstv::test::pattern), RATE,
        std::nullopt, 60 * RATE);
    static const std::vector<float> pd290 = [] {
        std::vector<float> audio = sstv::test::transmission_audio(
            sstv::SstvMode::Pd290, sstv::test::picture_for(sstv::SstvMode::Pd290, sstv::test::pattern), RATE);
        audio.resize(audio.size() + RATE, 0.0f);
        return audio;
    }();
    return mode == sstv::SstvMode::Pd290 ? pd290 : martin1;
}

void report(benchmark::State& state, std::uint64_t samples) {
    const double audio_seconds = static_cast<double>(samples) / RATE;
    state.counters["realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_audio"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void front_end_only(benchmark::State& state, sstv::SstvMode mode) {
    const std::vector<float>& audio = audio_of(mode);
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

void front_end_and_decoder(benchmark::State& state, sstv::SstvMode mode, bool slant) {
    const std::vector<float>& audio = audio_of(mode);
    std::uint64_t samples = 0;
    for (auto _ : state) {
        rx::test::ReceiveChain chain(*rx::ReceiveFrontEnd::create(RATE), slant);
        if (auto fed = chain.feed_all(audio, BLOCK); !fed) {
            state.SkipWithError(fed.error().c_str());
            return;
        }
        // The chain rebuilds the picture on the session's schedule as the tail comes in.
        if (slant && !(chain.refined() && *chain.refined())) {
            state.SkipWithError(chain.refined() ? chain.refined()->error().c_str()
                                                : "the picture was not rebuilt");
            return;
        }
        benchmark::DoNotOptimize(chain.decoder()->picture().pixels.data());
        samples += audio.size();
    }
    report(state, samples);
}

BENCHMARK_CAPTURE(front_end_only, martin1, sstv::SstvMode::Martin1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(front_end_only, pd290, sstv::SstvMode::Pd290)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(front_end_and_decoder, martin1, sstv::SstvMode::Martin1, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(front_end_and_decoder, pd290_slant, sstv::SstvMode::Pd290, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
