#pragma once

// How the time points of a random run are drawn. In continuous time (the default, the model
// whose probability the exact sweep computes) every event takes a time uniform on its
// interval. On the grid of a scale every event, in the order of the event list, takes the
// midpoint of one of granularityScale equal slices of its interval, each slice equally likely;
// a slice whose time point another event holds already is drawn again. Either way an event
// left with no time point of its own makes the run one that cannot run. Two choices make a
// model concrete: where the draws come from, and what "the same time point" is.

#include <optional>
#include <string>
#include <string_view>

#include "tempora/util/WholeRange.h"

namespace tempora {

// The slices of every event's interval a run may be drawn on: the console's generator draws
// 32768 values at most.
inline constexpr WholeRange SCALE_RANGE{1, 32768};

// The scale that stands for continuous time: the grid's limit as its slices grow fine.
inline constexpr int CONTINUOUS_TIME = 0;
// The console's scale, which its generator takes when none is given.
inline constexpr int CONSOLE_SCALE = 10;

// The seeds of the runs: every 32-bit value.
inline constexpr WholeRange SEED_RANGE{0, 4294967295LL};

// What "the same time point" is, and the order of time points.
enum class TimePointModel {
    // Midpoints computed in floating point, the width times k + 0.5 over the scale plus the
    // start, compared as doubles: the console's time points, rounding and all, so that two
    // midpoints equal as numbers may come out apart.
    floating_point,
    // Midpoints as whole numbers of ticks of 1 / (2 s 10^d), d the most decimals of any bound
    // read as its shortest round-trip decimal: equal numbers are equal ticks, and an instance
    // whose ticks would not fit 63 bits is refused, never rounded.
    exact_ticks,
    // A time uniform on the interval to 64 bits of its width, a whole number of 2^-64 ticks
    // of 1 / 10^d (the decimals as above): times compare exactly as the decimals order them,
    // and only two one-point intervals at one time can never be apart.
    continuous,
};

// Where the draws come from.
enum class Generator {
    // The console's generator (RandomSource), the slice the draw modulo the scale, on
    // floating-point time points: the console dialogue's runs, draw for draw. Only 32768
    // slices can be drawn, and for scales that do not divide 32768 the low slices are
    // drawn more often.
    console,
    // The model itself: xoshiro256** with a stream per run from (seed, run index)
    // (Xoshiro256::forRun), every slice equally likely at any scale, on exact ticks.
    sound,
};

// The scale the runs are drawn at: the console's generator draws slices only, on its own
// scale unless another is given.
constexpr int scaleOfRuns(Generator generator, int granularityScale) {
    return generator == Generator::console && granularityScale == CONTINUOUS_TIME ? CONSOLE_SCALE : granularityScale;
}

constexpr TimePointModel timePointModelOf(Generator generator, int granularityScale) {
    if (generator == Generator::console) {
        return TimePointModel::floating_point;
    }
    return granularityScale == CONTINUOUS_TIME ? TimePointModel::continuous : TimePointModel::exact_ticks;
}

// The model as the summaries, curves and documents name it: "continuous time" or "grid of
// scale 10".
inline std::string modelName(Generator generator, int granularityScale) {
    const int scale = scaleOfRuns(generator, granularityScale);
    return scale == CONTINUOUS_TIME ? std::string("continuous time") : "grid of scale " + std::to_string(scale);
}

// "sound" and "console", as the reports name a generator and the front ends take one.
constexpr std::string_view generatorName(Generator generator) {
    return generator == Generator::console ? "console" : "sound";
}

constexpr std::optional<Generator> generatorFromName(std::string_view name) {
    if (name == "sound") {
        return Generator::sound;
    }
    if (name == "console") {
        return Generator::console;
    }
    return std::nullopt;
}

}  // namespace tempora
