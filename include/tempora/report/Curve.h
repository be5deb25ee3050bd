#pragma once

// The goal curve of simulate --curve: the estimated probability that the goal has held by
// time t, as an SVG step curve with its confidence band, or as CSV (its JSON document is
// writeCurveJson of Json.h); and the exact curve of probability --curve in the same frame, as
// a line through its points, or as CSV (writeExactCurveJson).

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/Svg.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::report {

// How the runs were asked for, for the title and the documents.
struct CurveRequest {
    std::string fileName;
    std::uint32_t seed = 1;
    int scale = 10;
    long long runs = 1;  // asked for; the curve counts those that ran
    Generator generator = Generator::sound;
};

struct CurveLayout {
    double width = 0.0;
    double height = 0.0;
    double plotLeft = 0.0;
    double plotRight = 0.0;
    double plotTop = 0.0;
    double plotBottom = 0.0;
    std::vector<double> timeTicks;
    // The probability axis runs from 0 to probabilityTop: the least of 1, 2 or 5 times a power
    // of ten (or 0.25, 0.5, 1) that holds every value drawn, so that a curve at 0.1 is not
    // pressed against the floor; probabilityTicks are its five ticks.
    double probabilityTop = 1.0;
    std::vector<double> probabilityTicks;
    std::vector<svg::PlacedLabel> labels;

    double x(double timePoint, const GoalCurve& curve) const;
    double y(double probability) const;
};

struct ExactCurveDrawing;

// The frame, title and captions of the estimated curve, with its final value written at its
// end; a curve that is 0 everywhere gets a caption on its axis saying that the goal is never
// reached. With `exact`, the exact curve drawn over it is held by the frame too.
CurveLayout layoutCurve(const GoalCurve& curve, const CurveRequest& request, const ExactCurveDrawing* exact = nullptr);

// The curve needs at least one point (some run ran). With `exact`, the exact curve of the same
// instance is drawn over the estimated one, its final value written too.
void writeCurveSvg(const GoalCurve& curve, const CurveRequest& request, std::ostream& out,
                   const ExactCurveDrawing* exact = nullptr);

// time,goalReached,runs,probability,low,high: a header line and a line a point.
void writeCurveCsv(const GoalCurve& curve, std::ostream& out);

// The exact curve over the span from start to end: its points in time order, each exact to
// within its error bound. Between two points the line is straight; the points are dense enough
// and fall on every interval bound, where the curve's polynomial pieces meet.
struct ExactCurveDrawing {
    std::string fileName;
    double start = 0.0;
    double end = 1.0;
    std::vector<ExactCurvePoint> points;
};

// The time points the exact curve over `span` is computed at: equal steps over the span and
// every interval bound in it, where the curve's pieces meet, in order and each once.
std::vector<double> exactCurveTimePoints(const TemporalInstance& instance, const TimeSpan& span);

// The frame, title and captions of the exact curve, with the caption of a curve that is 0
// everywhere as for layoutCurve.
CurveLayout layoutExactCurve(const ExactCurveDrawing& drawing);

void writeExactCurveSvg(const ExactCurveDrawing& drawing, std::ostream& out);

// time,probability,errorBound: a header line and a line a point.
void writeExactCurveCsv(const ExactCurveDrawing& drawing, std::ostream& out);

}  // namespace tempora::report
