#include "tempora/report/TimelineSvg.h"

#include "tempora/simulation/Sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

namespace tempora::report {

namespace {

using svg::Anchor;
using svg::GLYPH_WIDTH;
using svg::number;
using svg::PlacedLabel;

constexpr double MARGIN = 16.0;
constexpr double PLOT_WIDTH = 720.0;
constexpr std::size_t MAX_NAME_CHARS = 28;  // longer names are cut, the full name in a tooltip
constexpr std::size_t MAX_RULE_CHARS = 48;  // longer rules are cut, the full rule in a tooltip
constexpr std::size_t MIN_NAME_CHARS = 8;
constexpr double TITLE_SCALE = 7.0 / 6.0;  // the title's font size relative to the others
constexpr double BAR_HEIGHT = 10.0;
constexpr double BAND_TOP = 6.0;  // a lane's band within its pitch
constexpr double BAND_BOTTOM = 22.0;
constexpr double TAG_PADDING = 3.0;  // room left and right of a rule label on its tag

const char* const STYLE =
    ".paper{fill:#ffffff}\n"
    ".title{font-weight:bold;fill:#000000}\n"
    ".caption,.key,.name,.tick-label,.goal-mark,.rule{fill:#000000}\n"
    // A rule label sits on a white tag, readable over bars, grid and the goal line.
    ".rule-tag{fill:#ffffff;stroke:#8c8c8c;stroke-width:0.75}\n"
    ".stripe{fill:#f2f2f2}\n"
    ".grid{stroke:#d9d9d9;stroke-width:1}\n"
    ".axis{stroke:#000000;stroke-width:1}\n"
    ".interval{fill:#d0d0d0;stroke:#6b6b6b;stroke-width:1}\n"
    ".interval.left-out{fill:#ffffff;stroke-dasharray:3 2}\n"
    ".occurrence{fill:#000000}\n"
    ".band{fill:#5c5c5c}\n"
    ".signal{fill:none;stroke:#000000;stroke-width:1.5}\n"
    ".goal-lane{fill:none;stroke:#000000;stroke-width:1;stroke-dasharray:1 2}\n"
    ".goal-line{stroke:#000000;stroke-width:2;stroke-dasharray:6 3}\n"
    // A plan that does not hold: a red frame, and a red line that says where it fails.
    ".not-holding{font-weight:bold;fill:#b00000}\n"
    ".not-holding-frame{fill:none;stroke:#b00000;stroke-width:4}\n";

double textWidth(std::size_t chars) { return static_cast<double>(chars) * GLYPH_WIDTH; }

std::string titleText(const Timeline& timeline) {
    std::string title = timeline.fileName;
    if (!timeline.subject.empty()) {
        title += (title.empty() ? "" : ": ") + timeline.subject;
    }
    if (timeline.scale) {
        title += (title.empty() ? "" : ", ") + (*timeline.scale == CONTINUOUS_TIME
                                                    ? std::string("continuous time")
                                                    : std::string("scale ") + std::to_string(*timeline.scale));
    }
    return title.empty() ? std::string("timeline") : title;
}

std::string goalCaption(const Timeline& timeline) {
    if (!timeline.goalFirstHolds) {
        return "The goal never holds.";
    }
    std::ostringstream text;
    text << "The goal first holds at " << *timeline.goalFirstHolds << " (dashed line).";
    return text.str();
}

// The avoided conditions, and where the history met one: empty when none is asked.
std::string avoidedCaption(const Timeline& timeline) {
    if (timeline.avoided.empty()) {
        return std::string();
    }
    std::ostringstream text;
    text << "Avoided: ";
    for (std::size_t i = 0; i < timeline.avoided.size(); ++i) {
        text << (i == 0 ? "" : "; ") << timeline.avoided[i];
    }
    text << ". ";
    if (!timeline.avoidedMet) {
        text << "None is met.";
    } else if (!timeline.avoidedMet->timePoint) {
        text << "The initial state meets " << timeline.avoided[timeline.avoidedMet->condition] << " (solid line).";
    } else {
        text << "The state at " << *timeline.avoidedMet->timePoint << " meets "
             << timeline.avoided[timeline.avoidedMet->condition] << " (solid line).";
    }
    return text.str();
}

double rowTop(const TimelineLayout& layout, std::size_t k) {
    return layout.rowsTop + static_cast<double>(k) * TimelineLayout::ROW_PITCH;
}

double laneTop(const TimelineLayout& layout, std::size_t k) {
    return layout.lanesTop + static_cast<double>(k) * TimelineLayout::LANE_PITCH;
}

std::string goalMark(const TimelineLane& lane) {
    if (!lane.goalValue) {
        return std::string();
    }
    return *lane.goalValue ? "goal: true" : "goal: false";
}

}  // namespace

std::string tickText(double tick) {
    std::ostringstream text;
    text << tick;
    return text.str();
}

std::vector<double> axisTicks(double start, double end, double pixels) {
    std::vector<double> ticks;
    if (!(end > start) || !std::isfinite(end - start) || !(pixels > 0.0)) {
        return ticks;
    }
    const double span = end - start;
    // Start from a step that gives at most one tick every 40 pixels, then widen it until
    // every label fits between its neighbours.
    double magnitude = std::pow(10.0, std::floor(std::log10(span / std::max(1.0, pixels / 40.0))));
    const double factors[] = {1.0, 2.0, 5.0};
    const auto mostTicks = static_cast<std::size_t>(pixels / 40.0) + 3;
    for (int attempt = 0; attempt < 60; ++attempt) {
        for (const double factor : factors) {
            const double step = factor * magnitude;
            // A step beyond the finite numbers, or ticks beyond them, would never end the loop.
            if (!std::isfinite(step) || !std::isfinite(end + step) || span / step > pixels / 40.0 + 1.0) {
                continue;
            }
            ticks.clear();
            std::size_t widest = 0;
            for (double k = std::ceil(start / step - 1e-9); k * step <= end + step * 1e-9 && ticks.size() <= mostTicks;
                 k += 1.0) {
                const double tick = std::abs(k * step) < step * 1e-9 ? 0.0 : k * step;
                ticks.push_back(tick);
                widest = std::max(widest, tickText(tick).size());
            }
            if (step / span * pixels >= textWidth(widest) + 12.0) {
                return ticks;
            }
        }
        magnitude *= 10.0;
    }
    return std::vector<double>{start, end};
}

double TimelineLayout::x(double timePoint) const {
    if (!std::isfinite(timePoint)) {
        return plotLeft;
    }
    const double clipped = std::clamp(timePoint, timeStart, timeEnd);
    return plotLeft + (clipped - timeStart) / (timeEnd - timeStart) * (plotRight - plotLeft);
}

namespace {

constexpr double NAME_LEFT = MARGIN;  // the names' column

void addLabel(TimelineLayout& layout, double x, double y, Anchor anchor, const char* cssClass, const std::string& text,
              std::size_t maxChars, double scale = 1.0) {
    layout.labels.push_back(PlacedLabel{x, y, anchor, cssClass, svg::fitLabel(text, maxChars), scale});
}

std::size_t charsFitting(double pixels, double scale) {
    return static_cast<std::size_t>(std::max(1.0, std::floor(pixels / (GLYPH_WIDTH * scale))));
}

// The names' column: the longest name of an event or a variable, within its bounds.
std::size_t nameColumnChars(const Timeline& timeline) {
    std::size_t nameChars = MIN_NAME_CHARS;
    for (const TimelineRow& row : timeline.rows) {
        nameChars = std::max(nameChars, std::min(MAX_NAME_CHARS, svg::charCount(svg::cleanText(row.eventName))));
    }
    for (const TimelineLane& lane : timeline.lanes) {
        nameChars = std::max(nameChars, std::min(MAX_NAME_CHARS, svg::charCount(svg::cleanText(lane.variableName))));
    }
    return nameChars;
}

// A row's rule as the picture shows it: its text ("if power, not lamp then lamp"), or what
// stands for a missing one ("no rule applied", "left out").
const std::string& shownRule(const TimelineRow& row) { return row.ruleText.empty() ? row.ruleLabel : row.ruleText; }

std::size_t ruleLabelChars(const Timeline& timeline) {
    std::size_t ruleChars = 0;
    for (const TimelineRow& row : timeline.rows) {
        ruleChars = std::max(ruleChars, std::min(MAX_RULE_CHARS, svg::charCount(svg::cleanText(shownRule(row)))));
    }
    return ruleChars;
}

// Title, caption and key, one under the other; returns the key's baseline.
double addHeading(TimelineLayout& layout, const Timeline& timeline) {
    const double textRoom = layout.width - 2.0 * MARGIN;
    double y = MARGIN + svg::ASCENT * TITLE_SCALE;
    addLabel(layout, MARGIN, y, Anchor::start, "title", titleText(timeline), charsFitting(textRoom, TITLE_SCALE),
             TITLE_SCALE);
    y += 20.0;
    addLabel(layout, MARGIN, y, Anchor::start, "caption", goalCaption(timeline), charsFitting(textRoom, 1.0));
    y += 18.0;
    if (!timeline.avoided.empty()) {
        addLabel(layout, MARGIN, y, Anchor::start, "caption", avoidedCaption(timeline), charsFitting(textRoom, 1.0));
        y += 18.0;
    }
    if (timeline.notHolding) {
        addLabel(layout, MARGIN, y, Anchor::start, "not-holding", "The plan does not hold: " + *timeline.notHolding,
                 charsFitting(textRoom, 1.0));
        y += 18.0;
    }
    const bool someLeftOut =
        std::any_of(timeline.rows.begin(), timeline.rows.end(), [](const TimelineRow& row) { return !row.occurred; });
    addLabel(layout, MARGIN, y, Anchor::start, "key",
             std::string("Light bar: interval; diamond: occurrence; ") + (someLeftOut ? "dashed bar: left out; " : "") +
                 "dark band: true; line: false; time in the description's units.",
             charsFitting(textRoom, 1.0));
    return y;
}

// The tick labels of an axis on the baseline y, and "time" in the names' column.
void addAxisLabels(TimelineLayout& layout, double y) {
    for (const double tick : layout.ticks) {
        addLabel(layout, layout.x(tick), y, Anchor::middle, "tick-label", tickText(tick), 24);
    }
    addLabel(layout, NAME_LEFT, y, Anchor::start, "tick-label", "time", MAX_NAME_CHARS);
}

// Each row's event name, and its rule label right of its time point (or of its interval).
void addRowLabels(TimelineLayout& layout, const Timeline& timeline, std::size_t ruleChars) {
    for (std::size_t k = 0; k < timeline.rows.size(); ++k) {
        const TimelineRow& row = timeline.rows[k];
        const double baseline = rowTop(layout, k) + 14.0;
        addLabel(layout, NAME_LEFT, baseline, Anchor::start, "name", row.eventName, MAX_NAME_CHARS);
        const double labelX = (row.occurred ? layout.x(row.timePoint) : layout.x(row.latest)) + 10.0;
        addLabel(layout, labelX, baseline, Anchor::start, "rule", shownRule(row), ruleChars);
        if (!row.ruleText.empty()) {
            // The rule in full with its place among the event's rules, as the label's tooltip.
            layout.labels.back().label.full = svg::cleanText(row.ruleLabel + ": " + row.ruleText);
        }
    }
}

// Each lane's variable name, and its goal mark in the marks' column.
void addLaneLabels(TimelineLayout& layout, const Timeline& timeline, double markLeft) {
    for (std::size_t k = 0; k < timeline.lanes.size(); ++k) {
        const TimelineLane& lane = timeline.lanes[k];
        const double baseline = laneTop(layout, k) + 18.0;
        addLabel(layout, NAME_LEFT, baseline, Anchor::start, "name", lane.variableName, MAX_NAME_CHARS);
        const std::string mark = goalMark(lane);
        if (!mark.empty()) {
            addLabel(layout, markLeft, baseline, Anchor::start, "goal-mark", mark, 11);
        }
    }
}

}  // namespace

TimelineLayout layoutTimeline(const Timeline& timeline) {
    TimelineLayout layout;
    layout.timeStart = timeline.start;
    layout.timeEnd = timeline.end > timeline.start ? timeline.end : timeline.start + 1.0;

    // Columns: names, goal marks, the plot, and room right of it for the rule labels.
    const std::size_t ruleChars = ruleLabelChars(timeline);
    const double markLeft = NAME_LEFT + textWidth(nameColumnChars(timeline)) + 12.0;
    layout.plotLeft = markLeft + textWidth(std::string("goal: false").size()) + 16.0;
    layout.plotRight = layout.plotLeft + PLOT_WIDTH;
    layout.width = std::ceil(layout.plotRight + 10.0 + textWidth(ruleChars) + MARGIN);

    // The axis above the rows, with its tick labels above it; the rows, the lanes, and the
    // axis again below them.
    double y = addHeading(layout, timeline) + 26.0;
    layout.ticks = axisTicks(layout.timeStart, layout.timeEnd, PLOT_WIDTH);
    addAxisLabels(layout, y);
    layout.topAxisY = y + 6.0;
    layout.rowsTop = layout.topAxisY + 4.0;
    addRowLabels(layout, timeline, ruleChars);
    layout.lanesTop = rowTop(layout, timeline.rows.size()) + 12.0;
    addLaneLabels(layout, timeline, markLeft);
    layout.bottomAxisY = laneTop(layout, timeline.lanes.size()) + 6.0;
    y = layout.bottomAxisY + 16.0;
    addAxisLabels(layout, y);
    layout.height = std::ceil(y + svg::DESCENT + MARGIN);
    layout.width = svg::widthHolding(layout.labels, layout.width, MARGIN);
    return layout;
}

double timelineHeight(const Timeline& timeline) {
    // The rows and lanes have fixed whole pitches: the picture without them, taller by theirs.
    Timeline frame;
    frame.goalFirstHolds = timeline.goalFirstHolds;
    frame.start = timeline.start;
    frame.end = timeline.end;
    frame.fileName = timeline.fileName;
    frame.subject = timeline.subject;
    frame.scale = timeline.scale;
    frame.model = timeline.model;
    frame.notHolding = timeline.notHolding;
    frame.avoided = timeline.avoided;
    frame.avoidedMet = timeline.avoidedMet;
    return layoutTimeline(frame).height + static_cast<double>(timeline.rows.size()) * TimelineLayout::ROW_PITCH +
           static_cast<double>(timeline.lanes.size()) * TimelineLayout::LANE_PITCH;
}

std::string timelineTooTall(double height, double maxHeight) {
    std::ostringstream text;
    text.precision(15);
    text << "the timeline picture would be " << height << " px tall, more than the " << maxHeight << " px allowed";
    return text.str();
}

namespace {

// Stripes behind every other row, and the grid at the ticks.
void writeStripesAndGrid(const Timeline& timeline, const TimelineLayout& layout, std::ostream& out) {
    out << "<g class=\"stripes\">\n";
    for (std::size_t k = 1; k < timeline.rows.size(); k += 2) {
        out << "<rect class=\"stripe\" x=\"" << number(MARGIN) << "\" y=\"" << number(rowTop(layout, k))
            << "\" width=\"" << number(layout.width - 2.0 * MARGIN) << "\" height=\""
            << number(TimelineLayout::ROW_PITCH) << "\"/>\n";
    }
    out << "</g>\n<g class=\"grid\">\n";
    for (const double tick : layout.ticks) {
        out << "<line class=\"grid\" x1=\"" << number(layout.x(tick)) << "\" y1=\"" << number(layout.topAxisY)
            << "\" x2=\"" << number(layout.x(tick)) << "\" y2=\"" << number(layout.bottomAxisY) << "\"/>\n";
    }
    out << "</g>\n";
}

// Both axes with their ticks.
void writeAxes(const TimelineLayout& layout, std::ostream& out) {
    for (const double axisY : {layout.topAxisY, layout.bottomAxisY}) {
        const double tickEnd = axisY == layout.topAxisY ? axisY - 4.0 : axisY + 4.0;
        out << "<g class=\"time-axis\">\n<line class=\"axis\" x1=\"" << number(layout.plotLeft) << "\" y1=\""
            << number(axisY) << "\" x2=\"" << number(layout.plotRight) << "\" y2=\"" << number(axisY) << "\"/>\n";
        for (const double tick : layout.ticks) {
            out << "<line class=\"axis\" x1=\"" << number(layout.x(tick)) << "\" y1=\"" << number(axisY) << "\" x2=\""
                << number(layout.x(tick)) << "\" y2=\"" << number(tickEnd) << "\"/>\n";
        }
        out << "</g>\n";
    }
}

// A row per event: its interval and, when it occurred, its time point.
void writeEventRows(const Timeline& timeline, const TimelineLayout& layout, std::ostream& out) {
    out << "<g class=\"events\">\n";
    for (std::size_t k = 0; k < timeline.rows.size(); ++k) {
        const TimelineRow& row = timeline.rows[k];
        const double middle = rowTop(layout, k) + TimelineLayout::ROW_PITCH / 2.0;
        const double left = layout.x(std::min(row.earliest, row.latest));
        const double right = layout.x(std::max(row.earliest, row.latest));
        out << "<g class=\"row\" id=\"event-" << k << "\">\n";
        out << "<rect class=\"interval" << (row.occurred ? "" : " left-out") << "\" x=\"" << number(left) << "\" y=\""
            << number(middle - BAR_HEIGHT / 2.0) << "\" width=\"" << number(std::max(1.0, right - left))
            << "\" height=\"" << number(BAR_HEIGHT) << "\"><title>" << svg::escaped(row.eventName) << " between "
            << row.earliest << " and " << row.latest << "</title></rect>\n";
        if (row.occurred) {
            const double at = layout.x(row.timePoint);
            out << "<path class=\"occurrence\" d=\"M" << number(at) << ' ' << number(middle - 6.0) << "L"
                << number(at + 5.0) << ' ' << number(middle) << "L" << number(at) << ' ' << number(middle + 6.0) << "L"
                << number(at - 5.0) << ' ' << number(middle) << "Z\"><title>" << svg::escaped(row.eventName) << " at "
                << row.timePoint << "</title></path>\n";
        }
        out << "</g>\n";
    }
    out << "</g>\n";
}

// The lane of the k-th variable: a band where it is true, and the signal's outline.
void writeLane(const TimelineLane& lane, std::size_t k, const TimelineLayout& layout, std::ostream& out) {
    const double high = laneTop(layout, k) + BAND_TOP;
    const double low = laneTop(layout, k) + BAND_BOTTOM;
    out << "<g class=\"lane" << (lane.goalValue ? " goal" : "") << "\" id=\"lane-" << k << "\">\n";
    if (lane.goalValue) {
        out << "<rect class=\"goal-lane\" x=\"" << number(layout.plotLeft - 3.0) << "\" y=\"" << number(high - 3.0)
            << "\" width=\"" << number(layout.plotRight - layout.plotLeft + 6.0) << "\" height=\""
            << number(low - high + 6.0) << "\"/>\n";
    }
    bool value = lane.initialValue;
    double since = layout.plotLeft;
    svg::PathData signal;
    signal.move(layout.plotLeft, value ? high : low);
    const auto closeSegment = [&](double until) {
        if (value && until > since) {
            out << "<rect class=\"band\" x=\"" << number(since) << "\" y=\"" << number(high) << "\" width=\""
                << number(until - since) << "\" height=\"" << number(low - high) << "\"/>\n";
        }
        signal.horizontal(until);
    };
    for (const TimelineChange& change : lane.changes) {
        const double at = std::max(since, layout.x(change.timePoint));
        closeSegment(at);
        value = change.value;
        since = at;
        signal.vertical(value ? high : low);
    }
    closeSegment(layout.plotRight);
    out << "<path class=\"signal\" d=\"" << signal.text() << "\"/>\n</g>\n";
}

// Every label, a rule label on its white tag.
void writeLabels(const TimelineLayout& layout, std::ostream& out) {
    out << "<g class=\"labels\">\n";
    for (const PlacedLabel& label : layout.labels) {
        if (label.cssClass == "rule") {
            const svg::Box box = label.box();
            out << "<rect class=\"rule-tag\" x=\"" << number(box.left - TAG_PADDING) << "\" y=\""
                << number(box.top - 1.0) << "\" width=\"" << number(box.right - box.left + 2.0 * TAG_PADDING)
                << "\" height=\"" << number(box.bottom - box.top + 2.0) << "\" rx=\"2\"/>\n";
        }
        svg::writeLabel(label, out);
    }
    out << "</g>\n";
}

// A solid line where the history met an avoided condition (at the axis' start for the initial
// state), styled in place so that a picture without one keeps its style sheet.
void writeAvoidedMark(const Timeline& timeline, const TimelineLayout& layout, std::ostream& out) {
    if (!timeline.avoidedMet) {
        return;
    }
    const TimelineAvoidedMet& met = *timeline.avoidedMet;
    const double at = layout.x(met.timePoint.value_or(timeline.start));
    out << "<line class=\"avoided-line\" style=\"stroke:#c00000;stroke-width:2\" x1=\"" << number(at) << "\" y1=\""
        << number(layout.topAxisY) << "\" x2=\"" << number(at) << "\" y2=\"" << number(layout.bottomAxisY)
        << "\"><title>";
    if (met.timePoint) {
        out << "the state at " << *met.timePoint;
    } else {
        out << "the initial state";
    }
    out << " meets the avoided condition " << svg::cleanText(timeline.avoided[met.condition]) << "</title></line>\n";
}

}  // namespace

void writeTimelineSvg(const Timeline& timeline, std::ostream& out) {
    const TimelineLayout layout = layoutTimeline(timeline);
    svg::openPicture(layout.width, layout.height, layout.labels.front().label.full, STYLE, out);
    writeStripesAndGrid(timeline, layout, out);
    writeAxes(layout, out);
    writeEventRows(timeline, layout, out);
    out << "<g class=\"variables\">\n";
    for (std::size_t k = 0; k < timeline.lanes.size(); ++k) {
        writeLane(timeline.lanes[k], k, layout, out);
    }
    out << "</g>\n";
    if (timeline.goalFirstHolds) {
        const double at = layout.x(*timeline.goalFirstHolds);
        out << "<line class=\"goal-line\" x1=\"" << number(at) << "\" y1=\"" << number(layout.topAxisY) << "\" x2=\""
            << number(at) << "\" y2=\"" << number(layout.bottomAxisY) << "\"><title>the goal first holds at "
            << *timeline.goalFirstHolds << "</title></line>\n";
    }
    writeAvoidedMark(timeline, layout, out);
    writeLabels(layout, out);
    if (timeline.notHolding) {
        out << "<rect class=\"not-holding-frame\" x=\"2\" y=\"2\" width=\"" << number(layout.width - 4.0)
            << "\" height=\"" << number(layout.height - 4.0) << "\"><title>the plan does not hold</title></rect>\n";
    }
    svg::closePicture(out);
}

}  // namespace tempora::report
