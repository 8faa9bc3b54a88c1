// How fast the receive side listens, at 48 and 44.1 kHz in capture-sized blocks of 4,096 samples: 60 s of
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
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv_rx/front_end/front_end.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace {

using namespace tessaron;

constexpr std::size_t BLOCK = 4096;

// Made once per mode and rate, on first use.
const std::vector<float>& audio_of(sstv::SstvMode mode, std::uint32_t rate) {
    static std::map<std::pair<sstv::SstvMode, std::uint32_t>, std::vector<float>> made;
    auto [at, fresh] = made.try_emplace({mode, rate});
    if (fresh) {
        const auto picture = sstv::test::picture_for(mode, sstv::test::pattern);
        if (mode == sstv::SstvMode::Pd290) {
            at->second = sstv::test::transmission_audio(mode, picture, rate);
            at->second.resize(at->second.size() + rate, 0.0f);
        } else {
            at->second = sstv::test::transmission_audio(mode, picture, rate, std::nullopt, 60 * rate);
        }
    }
    return at->second;
}

std::uint32_t rate_of(const benchmark::State& state) {
    return static_cast<std::uint32_t>(state.range(0));
}

void report(benchmark::State& state, std::uint64_t samples) {
    const double audio_seconds = static_cast<double>(samples) / rate_of(state);
    state.counters["realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_audio"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void front_end_only(benchmark::State& state, sstv::SstvMode mode) {
    const std::vector<float>& audio = audio_of(mode, rate_of(state));
    std::uint64_t samples = 0;
    for (auto _ : state) {
        auto front_end = rx::ReceiveFrontEnd::create(rate_of(state));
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
    const std::vector<float>& audio = audio_of(mode, rate_of(state));
    std::uint64_t samples = 0;
    for (auto _ : state) {
        rx::test::ReceiveChain chain(*rx::ReceiveFrontEnd::create(rate_of(state)), slant);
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

// The argument is the sample rate in Hz.
BENCHMARK_CAPTURE(front_end_only, martin1, sstv::SstvMode::Martin1)
    ->Arg(48000)
    ->Arg(44100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(front_end_only, pd290, sstv::SstvMode::Pd290)
    ->Arg(48000)
    ->Arg(44100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(front_end_and_decoder, martin1, sstv::SstvMode::Martin1, false)
    ->Arg(48000)
    ->Arg(44100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(front_end_and_decoder, pd290_slant, sstv::SstvMode::Pd290, true)
    ->Arg(48000)
    ->Arg(44100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
