/*
 * Draws the probability that the goal has held by each time as an SVG picture, and writes the same
 * points as CSV. It handles an estimate from runs, an exact curve, or the exact curve laid over
 * the estimate. A layout is computed first: it fixes the axis tops, the ticks and the labels, and
 * its x and y then turn times and probabilities into picture coordinates. The writers paint from
 * that layout, so grid, curves, axes and labels agree only when all are given the same layout and
 * the same time span. An exact curve drawn alone borrows an estimate without points to carry its
 * span.
 */
#include "tempora/report/Curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/report/Probability.h"
#include "tempora/report/TimelineSvg.h"

namespace tempora::report {

namespace {

using svg::Anchor;
using svg::number;
using svg::PlacedLabel;

// Lengths are in the picture's own units. The plot area is cut out of this width and height in
// layoutFrame, which leaves it 696 wide and 340 high.
constexpr double MARGIN = 16.0;
constexpr double WIDTH = 800.0;
constexpr double HEIGHT = 500.0;
constexpr double TITLE_SCALE = 7.0 / 6.0;

// The class names here must match those given to the labels and paths below. A label may carry
// two: "final-value exact" takes the bold type of the first rule and the red of the second.
const char* const STYLE =
    ".paper{fill:#ffffff}\n"
    ".title{font-weight:bold;fill:#000000}\n"
    ".caption,.tick-label,.axis-label{fill:#000000}\n"
    ".grid{stroke:#d9d9d9;stroke-width:1}\n"
    ".axis{stroke:#000000;stroke-width:1}\n"
    ".band{fill:#c8c8c8;stroke:#8c8c8c;stroke-width:0.5}\n"
    ".curve{fill:none;stroke:#000000;stroke-width:2}\n"
    ".exact-curve{fill:none;stroke:#b00000;stroke-width:1.5;stroke-dasharray:6 3}\n"
    ".final-value{font-weight:bold;fill:#000000}\n"
    ".final-value.exact{fill:#b00000}\n";

// The equal steps of the exact curve over the instance's span, besides its interval bounds.
constexpr int CURVE_STEPS = 256;

// The top of the probability axis for values up to `highest`: 1, 0.5 or 0.25, else the least
// of 2, 1 or 0.5 times a power of ten that holds them; below a millionth the axis stops
// shrinking, and such a curve shows as the floor it nearly is.
double probabilityTop(double highest) {
    // Written as a negation so that NaN, like 0 and a curve without points, gets the full axis up
    // to 1.
    if (!(highest > 0.0) || highest > 0.5) {
        return 1.0;
    }
    if (highest > 0.25) {
        return 0.5;
    }
    if (highest > 0.2) {
        return 0.25;
    }
    // Walks down the round tops 0.2, 0.1, 0.05, 0.02 and so on, and returns the last one that
    // still held the value. For 0.03 the candidate 0.02 is too small, so the top is 0.05. The
    // smallest top is 0.0000005, so it is never 0 and y can divide by it.
    double top = 0.2;
    for (int exponent = -1; exponent >= -6; --exponent) {
        for (const double mantissa : {2.0, 1.0, 0.5}) {
            const double candidate = mantissa * std::pow(10.0, exponent);
            if (candidate < highest) {
                return top;
            }
            top = candidate;
        }
    }
    return top;
}

// The ticks of the probability axis, from 0 to its top in round steps: fifths of a top of 1,
// 5 or 0.25 times a power of ten, quarters of 2 times one.
std::vector<double> probabilityTicks(double top) {
    // The leading digits of the top, between 1 and 10: 0.2 gives 2 and so four steps of 0.05,
    // while 0.25 gives 2.5 and so five steps of 0.05. The comparison has a tolerance because
    // dividing by a power of ten rounds.
    const double leading = top / std::pow(10.0, std::floor(std::log10(top)));
    const int steps = std::abs(leading - 2.0) < 1e-9 ? 4 : 5;
    std::vector<double> ticks;
    for (int k = 0; k <= steps; ++k) {
        // The last tick is the top itself and not a product, so rounding cannot move it off the
        // upper edge of the plot.
        ticks.push_back(k == steps ? top : top * k / steps);
    }
    return ticks;
}

std::string titleText(const std::string& fileName) {
    return (fileName.empty() ? std::string() : fileName + ": ") + "probability that the goal has held by time t";
}

// The first number counts the runs the estimate rests on; runs that could not run are told apart
// as "more" and are not part of it. The scale is asked of scaleOfRuns, with the generator, and not
// taken straight from the request.
std::string captionText(const GoalCurve& curve, const CurveRequest& request, bool exact) {
    std::ostringstream text;
    text << curve.runs << " runs";
    if (curve.notRun > 0) {
        text << " (" << curve.notRun << " more could not run)";
    }
    text << " from seed " << request.seed << ", ";
    if (scaleOfRuns(request.generator, request.scale) == CONTINUOUS_TIME) {
        text << "continuous time";
    } else {
        text << "scale " << scaleOfRuns(request.generator, request.scale);
    }
    text << (exact ? "; grey band: 95% Wilson interval; red dashes: exact."
                   : "; grey band: 95% Wilson interval at every point.");
    return text.str();
}

}  // namespace

// Maps a time linearly onto the plot's width. With a span of 0 to 10 and a plot from 72 to 768,
// time 2.5 lands at 72 + 0.25 * 696 = 246. Times outside the span are held at the nearer edge.
double CurveLayout::x(double timePoint, const GoalCurve& curve) const {
    // A span of no length is widened to 1, which avoids a division by zero and keeps the clamp's
    // bounds in order. layoutFrame widens it in the same way for its ticks, and the two must stay
    // alike.
    const double end = curve.end > curve.start ? curve.end : curve.start + 1.0;
    // Clamping would let NaN through into the picture's coordinates, so a time that is not finite
    // is put at the left edge.
    if (!std::isfinite(timePoint)) {
        return plotLeft;
    }
    return plotLeft +
           (std::clamp(timePoint, curve.start, end) - curve.start) / (end - curve.start) * (plotRight - plotLeft);
}

// SVG's y grows downwards, so the height is taken off the bottom edge. With a top of 0.5,
// probability 0.25 lies halfway up: 436 - 0.5 * 340 = 266. Values above the top are held at the
// upper edge.
double CurveLayout::y(double probability) const {
    return plotBottom - std::clamp(probability / probabilityTop, 0.0, 1.0) * (plotBottom - plotTop);
}

namespace {

// The frame of a curve over the span of `curve` (its points are not read) and probabilities up
// to `highest`, with its title and caption.
CurveLayout layoutFrame(const GoalCurve& curve, double highest, const std::string& title, const std::string& caption) {
    CurveLayout layout;
    // The top and the plot's edges have to be set before the first call of layout.y or layout.x
    // below, since both read them.
    layout.probabilityTop = probabilityTop(highest);
    layout.probabilityTicks = probabilityTicks(layout.probabilityTop);
    layout.width = WIDTH;
    layout.height = HEIGHT;
    layout.plotLeft = 72.0;
    layout.plotRight = WIDTH - 32.0;
    layout.plotTop = 96.0;
    layout.plotBottom = HEIGHT - 64.0;
    const double room = WIDTH - 2.0 * MARGIN;
    // How many characters of a given scale fit between the margins; the larger title gets fewer
    // than the caption.
    const auto fitting = [&](double scale) {
        return static_cast<std::size_t>(std::floor(room / (svg::GLYPH_WIDTH * scale)));
    };
    const auto add = [&](double x, double y, Anchor anchor, const char* cssClass, const std::string& text,
                         std::size_t maxChars, double scale = 1.0) {
        layout.labels.push_back(PlacedLabel{x, y, anchor, cssClass, svg::fitLabel(text, maxChars), scale});
    };
    // The title must stay the first label, because the SVG writers take the picture's title from
    // the front of the list.
    add(MARGIN, MARGIN + svg::ASCENT * TITLE_SCALE, Anchor::start, "title", title, fitting(TITLE_SCALE), TITLE_SCALE);
    add(MARGIN, MARGIN + svg::ASCENT * TITLE_SCALE + 20.0, Anchor::start, "caption", caption, fitting(1.0));
    add(layout.plotLeft, layout.plotTop - 14.0, Anchor::start, "axis-label", "P(goal has held by t)", 40);
    for (const double p : layout.probabilityTicks) {
        add(layout.plotLeft - 8.0, layout.y(p) + 4.0, Anchor::end, "tick-label", tickText(p), 8);
    }
    const double end = curve.end > curve.start ? curve.end : curve.start + 1.0;
    layout.timeTicks = axisTicks(curve.start, end, layout.plotRight - layout.plotLeft);
    for (const double tick : layout.timeTicks) {
        add(layout.x(tick, curve), layout.plotBottom + 18.0, Anchor::middle, "tick-label", tickText(tick), 24);
    }
    add((layout.plotLeft + layout.plotRight) / 2.0, layout.plotBottom + 40.0, Anchor::middle, "axis-label",
        "time (the description's units)", 40);
    // Only the picture's width is adjusted here; the plot keeps its edges, so coordinates already
    // computed stay valid. Labels that the callers add later do not count towards this width, and
    // they are anchored inside the plot.
    layout.width = svg::widthHolding(layout.labels, layout.width, MARGIN);
    return layout;
}

// A curve of probability 0 everywhere lies on the time axis, where it cannot be told from the
// axis: a caption just above it says what it means.
void addCaptionOnTheAxis(CurveLayout& layout, const std::string& text) {
    // Leaves 8 units free at each side of the plot; a longer text is cut to what fits.
    const double room = layout.plotRight - layout.plotLeft - 16.0;
    layout.labels.push_back(PlacedLabel{(layout.plotLeft + layout.plotRight) / 2.0, layout.plotBottom - 10.0,
                                        Anchor::middle, "caption zero-curve",
                                        svg::fitLabel(text, static_cast<std::size_t>(room / svg::GLYPH_WIDTH)), 1.0});
}

// The final value of a curve, written at the end of the plot just above the line, or below it
// where there is no room above; the exact curve's, drawn over an estimate, below its line and
// below the estimate's value (`under`, its baseline). Returns the baseline.
double addFinalValue(CurveLayout& layout, double probability, const char* cssClass, const std::string& prefix,
                     std::optional<double> under = std::nullopt) {
    std::ostringstream text;
    // The stream's default format gives six significant digits, so a third is written as 0.333333.
    text << prefix << probability;
    const double line = layout.y(probability);
    double baseline = line - 6.0;
    // A value at the top of the axis has its line on the plot's upper edge, where text above it
    // would run into the axis label, so it goes below the line. With `under` given it goes below
    // in any case, and at least 16 units under the other value's baseline, so the two do not
    // overlap even when the curves end together.
    if (under || baseline - svg::ASCENT < layout.plotTop) {
        baseline = std::max(line + 6.0 + svg::ASCENT, under ? *under + 16.0 : 0.0);
    }
    layout.labels.push_back(
        PlacedLabel{layout.plotRight - 4.0, baseline, Anchor::end, cssClass, svg::fitLabel(text.str(), 24), 1.0});
    return baseline;
}

// Takes the upper interval bounds and not the probabilities, so that the whole band fits under the
// axis top. Without points the result is 0, which probabilityTop turns into an axis up to 1.
double highestOf(const GoalCurve& curve) {
    double highest = 0.0;
    for (const GoalCurvePoint& point : curve.points) {
        highest = std::max(highest, point.interval.high);
    }
    return highest;
}

double highestOf(const ExactCurveDrawing& drawing) {
    double highest = 0.0;
    for (const ExactCurvePoint& point : drawing.points) {
        highest = std::max(highest, point.probability + point.errorBound);
    }
    return highest;
}

}  // namespace

CurveLayout layoutCurve(const GoalCurve& curve, const CurveRequest& request, const ExactCurveDrawing* exact) {
    const std::string caption = captionText(curve, request, exact != nullptr);
    // One top is chosen for both curves, so the higher of the two sets the scale and neither is
    // flattened against the upper edge.
    const double highest = std::max(highestOf(curve), exact != nullptr ? highestOf(*exact) : 0.0);
    CurveLayout layout = layoutFrame(curve, highest, titleText(request.fileName), caption);
    // Stands in for the estimate's baseline when the estimate has no points; the exact value is
    // then kept at least 16 units below the plot's top.
    double estimateBaseline = layout.plotTop;
    if (!curve.points.empty()) {
        estimateBaseline = addFinalValue(layout, curve.points.back().probability, "final-value", "");
    }
    if (exact != nullptr && !exact->points.empty()) {
        addFinalValue(layout, exact->points.back().probability, "final-value exact", "exact ", estimateBaseline);
    }
    // all_of is true for an empty range, hence the separate test for points: without any, the
    // caption would claim something about runs that gave no curve.
    const bool neverReached = std::all_of(curve.points.begin(), curve.points.end(),
                                          [](const GoalCurvePoint& point) { return point.goalReached == 0; });
    if (!curve.points.empty() && neverReached) {
        addCaptionOnTheAxis(layout, "The goal is never reached in these runs: the estimate is 0 at every time.");
    }
    return layout;
}

CurveLayout layoutExactCurve(const ExactCurveDrawing& drawing) {
    // Only the span of this curve is used; it lets layoutFrame and CurveLayout::x serve both kinds
    // of curve.
    GoalCurve frame;
    frame.start = drawing.start;
    frame.end = drawing.end;
    CurveLayout layout = layoutFrame(frame, highestOf(drawing), titleText(drawing.fileName),
                                     "Exact: every event at a time point uniform on its interval, independently; " +
                                         std::to_string(drawing.points.size()) + " points.");
    // Compares with exactly 0, so a curve that is merely tiny gets no caption and is drawn on its
    // own small scale.
    const bool zero = std::all_of(drawing.points.begin(), drawing.points.end(),
                                  [](const ExactCurvePoint& point) { return point.probability == 0.0; });
    if (!drawing.points.empty()) {
        addFinalValue(layout, drawing.points.back().probability, "final-value", "");
    }
    if (!drawing.points.empty() && zero) {
        // The caption has to hold at every time, so it names the largest error bound of all the
        // points; the bound is left unsaid only when it is 0 everywhere.
        double bound = 0.0;
        for (const ExactCurvePoint& point : drawing.points) {
            bound = std::max(bound, point.errorBound);
        }
        addCaptionOnTheAxis(layout, bound == 0.0 ? std::string("The goal is never reached: the probability is 0 "
                                                               "at every time.")
                                                 : "The goal is never reached: the probability is 0 at every time, "
                                                   "to within " +
                                                       shortest(bound) + ".");
    }
    return layout;
}

namespace {

void writeGrid(const GoalCurve& curve, const CurveLayout& layout, std::ostream& out) {
    out << "<g class=\"grid\">\n";
    for (const double p : layout.probabilityTicks) {
        out << "<line class=\"grid\" x1=\"" << number(layout.plotLeft) << "\" y1=\"" << number(layout.y(p))
            << "\" x2=\"" << number(layout.plotRight) << "\" y2=\"" << number(layout.y(p)) << "\"/>\n";
    }
    for (const double tick : layout.timeTicks) {
        const double at = layout.x(tick, curve);
        out << "<line class=\"grid\" x1=\"" << number(at) << "\" y1=\"" << number(layout.plotTop) << "\" x2=\""
            << number(at) << "\" y2=\"" << number(layout.plotBottom) << "\"/>\n";
    }
    out << "</g>\n";
}

// The band: along the upper bounds forward, then the lower bounds back, each a step; then the
// curve over it.
void writeBandAndCurve(const GoalCurve& curve, const CurveLayout& layout, std::ostream& out) {
    if (curve.points.empty()) {
        return;
    }
    svg::PathData band;
    svg::PathData line;
    // In continuous time nearly every run that reaches the goal is a point: points within a
    // quarter pixel of the first of their group are drawn as one step at the group's last,
    // which the eye cannot tell apart and which keeps the picture of a million runs small.
    double groupStart = layout.x(curve.points.front().timePoint, curve);
    // Tells whether point k is the last of its group, and if so starts the next group at point k +
    // 1. It changes groupStart, so it must be called once for each k, in rising order. With points
    // at x = 100, 100.1, 100.2 and 100.4, the second is skipped, the third is kept because the
    // fourth lies 0.4 from the group's start, and the fourth is kept as the last point.
    const auto drawn = [&](std::size_t k) {
        if (k + 1 < curve.points.size() && layout.x(curve.points[k + 1].timePoint, curve) - groupStart < 0.25) {
            return false;
        }
        if (k + 1 < curve.points.size()) {
            groupStart = layout.x(curve.points[k + 1].timePoint, curve);
        }
        return true;
    };
    band.move(layout.x(curve.points.front().timePoint, curve), layout.y(curve.points.front().interval.high));
    line.move(layout.x(curve.points.front().timePoint, curve), layout.y(curve.points.front().probability));
    // The first and the last point are always kept, the first here and the last because it has no
    // successor. The way back along the lower bounds relies on both.
    std::vector<std::size_t> kept{0};
    for (std::size_t k = 1; k < curve.points.size(); ++k) {
        if (!drawn(k)) {
            continue;
        }
        kept.push_back(k);
        const GoalCurvePoint& point = curve.points[k];
        // Across first and then up: the old value holds until the point's time and changes there,
        // which makes the curve a staircase and not a slope.
        band.horizontal(layout.x(point.timePoint, curve)).vertical(layout.y(point.interval.high));
        line.horizontal(layout.x(point.timePoint, curve)).vertical(layout.y(point.probability));
    }
    band.vertical(layout.y(curve.points.back().interval.low));
    // Retraces the same steps from right to left. Between two kept points the earlier one's bound
    // holds, so at the x of point j the path moves to the low bound of point j - 1. With three
    // kept points it goes to the second's bound at the third's x, then to the first's bound at the
    // second's x. The loop ends at j = 1, so j - 1 stays a valid index, and a single kept point
    // skips it.
    for (std::size_t j = kept.size(); j-- > 1;) {
        band.horizontal(layout.x(curve.points[kept[j]].timePoint, curve))
            .vertical(layout.y(curve.points[kept[j - 1]].interval.low));
    }
    band.horizontal(layout.x(curve.points.front().timePoint, curve)).close();
    out << "<path class=\"band\" d=\"" << band.text() << "\"/>\n";
    out << "<path class=\"curve\" d=\"" << line.text() << "\"/>\n";
}

void writeAxes(const GoalCurve& curve, const CurveLayout& layout, std::ostream& out) {
    out << "<g class=\"axes\">\n<line class=\"axis\" x1=\"" << number(layout.plotLeft) << "\" y1=\""
        << number(layout.plotBottom) << "\" x2=\"" << number(layout.plotRight) << "\" y2=\""
        << number(layout.plotBottom) << "\"/>\n<line class=\"axis\" x1=\"" << number(layout.plotLeft) << "\" y1=\""
        << number(layout.plotTop) << "\" x2=\"" << number(layout.plotLeft) << "\" y2=\"" << number(layout.plotBottom)
        << "\"/>\n";
    for (const double p : layout.probabilityTicks) {
        // The tick marks point out of the plot, 4 units to the left here and 4 units down for the
        // time axis, so they do not cover the curve.
        out << "<line class=\"axis\" x1=\"" << number(layout.plotLeft - 4.0) << "\" y1=\"" << number(layout.y(p))
            << "\" x2=\"" << number(layout.plotLeft) << "\" y2=\"" << number(layout.y(p)) << "\"/>\n";
    }
    for (const double tick : layout.timeTicks) {
        const double at = layout.x(tick, curve);
        out << "<line class=\"axis\" x1=\"" << number(at) << "\" y1=\"" << number(layout.plotBottom) << "\" x2=\""
            << number(at) << "\" y2=\"" << number(layout.plotBottom + 4.0) << "\"/>\n";
    }
    out << "</g>\n";
}

}  // namespace

namespace {

void writeLabels(const CurveLayout& layout, std::ostream& out) {
    out << "<g class=\"labels\">\n";
    for (const PlacedLabel& label : layout.labels) {
        svg::writeLabel(label, out);
    }
    out << "</g>\n";
}

// The exact curve's line through its points; its error bounds are far below a pixel, so no
// band is drawn.
void writeExactLine(const ExactCurveDrawing& drawing, const GoalCurve& frame, const CurveLayout& layout,
                    std::ostream& out, const char* cssClass = "curve") {
    if (drawing.points.empty()) {
        return;
    }
    svg::PathData line;
    line.move(layout.x(drawing.points.front().timePoint, frame), layout.y(drawing.points.front().probability));
    for (std::size_t k = 1; k < drawing.points.size(); ++k) {
        // Joins the points by straight segments, unlike the estimate's steps, since the exact
        // probability is only sampled at these points.
        line.line(layout.x(drawing.points[k].timePoint, frame), layout.y(drawing.points[k].probability));
    }
    out << "<path class=\"" << cssClass << "\" d=\"" << line.text() << "\"/>\n";
}

}  // namespace

void writeCurveSvg(const GoalCurve& curve, const CurveRequest& request, std::ostream& out,
                   const ExactCurveDrawing* exact) {
    const CurveLayout layout = layoutCurve(curve, request, exact);
    svg::openPicture(layout.width, layout.height, layout.labels.front().label.full, STYLE, out);
    // What is written later covers what came before: the grid lies under the curves, the exact
    // line over the estimate, and the labels on top of everything.
    writeGrid(curve, layout, out);
    writeBandAndCurve(curve, layout, out);
    if (exact != nullptr) {
        // The exact points are placed with the estimate's span, so both curves share one time
        // axis; an exact point outside that span is drawn at its edge.
        writeExactLine(*exact, curve, layout, out, "exact-curve");
    }
    writeAxes(curve, layout, out);
    writeLabels(layout, out);
    svg::closePicture(out);
}

void writeExactCurveSvg(const ExactCurveDrawing& drawing, std::ostream& out) {
    GoalCurve frame;
    frame.start = drawing.start;
    frame.end = drawing.end;
    const CurveLayout layout = layoutExactCurve(drawing);
    svg::openPicture(layout.width, layout.height, layout.labels.front().label.full, STYLE, out);
    writeGrid(frame, layout, out);
    writeExactLine(drawing, frame, layout, out);
    writeAxes(frame, layout, out);
    writeLabels(layout, out);
    svg::closePicture(out);
}

void writeCurveCsv(const GoalCurve& curve, std::ostream& out) {
    out << "time,goalReached,runs,probability,low,high\n";
    // Each line is put together in a buffer and written at once: in continuous time a curve has
    // about a point a run, and field by field through the stream they cost more than the runs.
    char line[6 * 32];
    for (const GoalCurvePoint& point : curve.points) {
        char* at = line;
        const auto field = [&](auto value, char after) {
            // The end is held back by one to leave room for the separator. A double in its
            // shortest form that reads back unchanged takes at most 24 characters and a 64-bit
            // integer at most 20, so six fields with their separators need at most 150 of the 192
            // bytes. Unlike the stream's operators, to_chars ignores the locale, so the decimal
            // mark is always a point.
            at = std::to_chars(at, std::end(line) - 1, value).ptr;
            *at++ = after;
        };
        field(point.timePoint, ',');
        field(point.goalReached, ',');
        field(curve.runs, ',');
        field(point.probability, ',');
        field(point.interval.low, ',');
        field(point.interval.high, '\n');
        out.write(line, at - line);
    }
    out.flush();
}

void writeExactCurveCsv(const ExactCurveDrawing& drawing, std::ostream& out) {
    out << "time,probability,errorBound\n";
    for (const ExactCurvePoint& point : drawing.points) {
        out << shortest(point.timePoint) << ',' << shortest(point.probability) << ',' << shortest(point.errorBound)
            << '\n';
    }
    out.flush();
}

// The time points at which to compute the exact curve: 257 equally spaced ones, both ends
// included, and the events' interval bounds. The curve can bend sharply at such a bound, and a
// straight segment between two equal steps would cut that corner off.
std::vector<double> exactCurveTimePoints(const TemporalInstance& instance, const TimeSpan& span) {
    std::vector<double> timePoints;
    for (int k = 0; k <= CURVE_STEPS; ++k) {
        timePoints.push_back(span.start + (span.end - span.start) * k / CURVE_STEPS);
    }
    for (const Event& event : instance.vectOfEvents) {
        for (const double bound : {event.earliestTimePoint, event.latestTimePoint}) {
            if (std::isfinite(bound) && bound >= span.start && bound <= span.end) {
                timePoints.push_back(bound);
            }
        }
    }
    // unique removes only neighbours that are equal, so the sort has to come first. With a span of
    // 0 to 256 and an event from 10 to 20.5, the 10 is already an equal step and falls away, while
    // 20.5 stays, giving 258 points.
    std::sort(timePoints.begin(), timePoints.end());
    timePoints.erase(std::unique(timePoints.begin(), timePoints.end()), timePoints.end());
    return timePoints;
}

}  // namespace tempora::report
