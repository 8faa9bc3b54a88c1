// Parse speed of the KDL reader on a 1 MB template-like document of many small nodes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "sstv_template/kdl/parser.hpp"

namespace {

// The size is tested before each round, so the text overshoots the target by less than one round.
// Round 801 writes x=(px)1 and name=g801, which keeps the nodes from being identical.
std::string many_small_nodes(std::size_t target_bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < target_bytes; ++i) {
        text += fmt::format(
            "text \"${{station.callsign}} {}\" x=(px){} y=(%)12.5 size=24 color=\"#ffffff\" bold=#true\n"
            "group name=g{} {{\n    rect x=0 y=0 width=0x40 height=1_000 fill=#null /- skipped=1\n}}\n",
            i, i % 800, i);
    }
    return text;
}

void BM_ParseOneMegabyte(benchmark::State& state) {
    // Built once outside the timed loop, so that only parsing is measured.
    const std::string text = many_small_nodes(1 << 20);
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto document = tessaron::tmpl::kdl::parse_document(text);
        if (!document) {
            state.SkipWithError("the benchmark document did not parse");
            return;
        }
        // Each round adds two top-level nodes, `text` and `group`; the nested `rect` is not in
        // this count.
        nodes = document->nodes.size();
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["top_level_nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ParseOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
