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
    std::vector<svg::PlacedLabel> labels;

    double x(double timePoint, const GoalCurve& curve) const;
    double y(double probability) const;
};

// The frame, title and captions of the estimated curve; a curve that is 0 everywhere gets a
// caption on its axis saying that the goal is never reached.
CurveLayout layoutCurve(const GoalCurve& curve, const CurveRequest& request);

// The curve needs at least one point (some run ran).
void writeCurveSvg(const GoalCurve& curve, const CurveRequest& request, std::ostream& out);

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
