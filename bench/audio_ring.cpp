// Throughput of the sample ring and of the capture conversion, in samples per second. Real time
// at 48 kHz stereo is 96,000 samples per second; both paths must be far above it.
#include "audio/capture.hpp"
#include "audio/sample_ring.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using tessaron::audio::CAPTURE_BLOCK_SAMPLES;

// One push of a callback-sized buffer followed by the reader's pop, as the two threads alternate.
void ring_push_pop(benchmark::State& state) {
    auto [writer, reader] = tessaron::audio::new_sample_ring();
    const std::vector<float> input(static_cast<std::size_t>(state.range(0)), 0.25f);
    std::vector<float> output(input.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.push(input));
        benchmark::DoNotOptimize(reader.pop(output));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ring_push_pop)->Arg(64)->Arg(1'024)->Arg(4'096);

// The capture callback on interleaved 16-bit stereo (counted in input samples, both channels),
// with the receive thread's block reads emptying the ring.
void capture_conversion_i16_stereo(benchmark::State& state) {
    auto path = tessaron::audio::new_capture_path(2);
    auto callback = std::move(
        *tessaron::audio::capture_callback(tessaron::audio::host::SampleFormat::I16, std::move(path.writer)));
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::int16_t>(i * 37);
    }
    std::vector<float> block(CAPTURE_BLOCK_SAMPLES);
    for (auto _ : state) {
        callback(tessaron::audio::host::InputData{tessaron::audio::host::SampleFormat::I16, buffer.data(),
                                                  buffer.size()});
        while (
            tessaron::audio::read_capture_block(path.reader, std::span<float, CAPTURE_BLOCK_SAMPLES>(block))
                .count > 0) {
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(capture_conversion_i16_stereo)->Arg(1'920)->Arg(8'192);

}  // namespace

BENCHMARK_MAIN();
