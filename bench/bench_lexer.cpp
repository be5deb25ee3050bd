// Benchmark of the line scanner on long lines: words, operators and string literals.
#include <benchmark/benchmark.h>

#include <string>

#include "tempora/lexer/LexScanner.h"

namespace {

// Repeats whole 26-character pieces until the line has at least the asked length, so it can
// overshoot by up to 25: 1024 gives 40 pieces, 1040 characters.
std::string makeLine(std::size_t length) {
    const std::string piece = "x1>=3.5, \"a  b\" (c&&d) // ";
    std::string line;
    // Room for the overshoot too, so the appends never reallocate.
    line.reserve(length + piece.size());
    while (line.size() < length) {
        line += piece;
    }
    return line;
}

void tokenizeLongLine(benchmark::State& state) {
    const std::string line = makeLine(static_cast<std::size_t>(state.range(0)));
    const tempora::LexScanner scanner;
    // Built once outside the timed loop, so its construction and destruction are not measured.
    tempora::TokenVector tokens;
    for (auto _ : state) {
        scanner.tokenize(line.c_str(), tokens);
        benchmark::DoNotOptimize(tokens.data());
    }
    // Counts the real line size, not the argument, because makeLine rounds up to whole pieces.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(tokenizeLongLine)->Arg(1 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// A literal left open runs to the end of the line.
void tokenizeOpenLiteral(benchmark::State& state) {
    // The only quote is the fifth character, so everything after it belongs to the unclosed
    // literal.
    const std::string line = "say \"" + std::string(static_cast<std::size_t>(state.range(0)), 'w');
    const tempora::LexScanner scanner;
    tempora::TokenVector tokens;
    for (auto _ : state) {
        scanner.tokenize(line.c_str(), tokens);
        benchmark::DoNotOptimize(tokens.data());
    }
}
BENCHMARK(tokenizeOpenLiteral)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
