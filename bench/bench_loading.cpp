// Benchmark of the description loader on a generated description of many events: the load of
// every program (a quiet one), the load of check (with its findings) and the echo of
// --verbose, in bytes a second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <sstream>
#include <string>

#include "tempora/instance/TemporalInstance.h"

namespace {

// A description of about `bytes` bytes: sixteen variables and events of one or two rules.
std::string makeDescription(std::size_t bytes) {
    std::mt19937 random(7);
    auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    std::ostringstream text;
    text << "Variables: v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15\n"
         << "Initial State: v0, v1, not v2\nGoal: v14, not v15\n\n";
    auto conditions = [&](unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            text << (k == 0 ? "" : ", ") << (below(3) == 0 ? "not v" : "v") << below(16);
        }
    };
    for (unsigned event = 0; static_cast<std::size_t>(text.tellp()) < bytes; ++event) {
        const unsigned start = below(1000);
        text << "Event e" << event << " happens between " << start << '.' << below(100) << " and "
             << start + 1 + below(50) << '\n';
        for (unsigned rule = 0; rule < 1 + (below(5) == 0 ? 1u : 0u); ++rule) {
            text << "If ";
            conditions(1 + below(3));
            text << "\nthen ";
            conditions(1 + below(2));
            text << '\n';
        }
        text << '\n';
    }
    return text.str();
}

void loadQuietly(benchmark::State& state) {
    const std::string text = makeDescription(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        tempora::TemporalInstance instance;
        instance.load(tempora::LoadSource::text(text));
        benchmark::DoNotOptimize(instance.vectOfEvents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(loadQuietly)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void loadWithFindings(benchmark::State& state) {
    const std::string text = makeDescription(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        tempora::TemporalInstance instance;
        const tempora::LoadResult result = instance.load(tempora::LoadSource::text(text), {.collectDiagnostics = true});
        benchmark::DoNotOptimize(result.diagnostics.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(loadWithFindings)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The echo and the reader's messages to streams that keep them.
void loadVerbosely(benchmark::State& state) {
    const std::string text = makeDescription(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::ostringstream echo;
        std::ostringstream messages;
        tempora::TemporalInstance instance;
        instance.load(tempora::LoadSource::text(text), {.streams = {echo, messages}});
        benchmark::DoNotOptimize(instance.vectOfEvents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(loadVerbosely)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
