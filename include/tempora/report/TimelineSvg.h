#pragma once

// The timeline picture of one history: a row per event (its interval as a light bar on a
// time axis, its occurrence as a diamond and the rule applied as a label), a lane per variable
// (true as a dark band, false as a line), and the moment the goal first holds as a dashed
// line. The layout is computed first, as data, and the SVG is written from it.

#include <ostream>
#include <string>
#include <vector>

#include "tempora/report/Svg.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::report {

struct TimelineLayout {
    double width = 0.0;  // whole pixels, so that a renderer draws exactly this size
    double height = 0.0;
    double plotLeft = 0.0;  // the time axis runs from timeStart at plotLeft to timeEnd at plotRight
    double plotRight = 0.0;
    double timeStart = 0.0;
    double timeEnd = 1.0;
    double topAxisY = 0.0;
    double bottomAxisY = 0.0;
    double rowsTop = 0.0;                  // row k spans [rowsTop + k * ROW_PITCH, + ROW_PITCH)
    double lanesTop = 0.0;                 // lane k spans [lanesTop + k * LANE_PITCH, + LANE_PITCH)
    std::vector<double> ticks;             // the time points of the axis ticks
    std::vector<svg::PlacedLabel> labels;  // every text of the picture

    static constexpr double ROW_PITCH = 20.0;
    static constexpr double LANE_PITCH = 28.0;

    // The x of a time point, clipped to the axis.
    double x(double timePoint) const;
};

TimelineLayout layoutTimeline(const Timeline& timeline);

// The tallest timeline picture drawn unless a front end is told to allow more: a row per event
// makes the picture of a description of 300,000 events millions of pixels tall, which no viewer
// shows.
inline constexpr double DEFAULT_MAX_TIMELINE_HEIGHT = 20000.0;

// The height of the timeline's picture, layoutTimeline(timeline).height, without laying out a
// label a row: cheap for any number of events.
double timelineHeight(const Timeline& timeline);

// "the timeline picture would be H px tall, more than the M px allowed", for a front end to
// follow with the way it allows more.
std::string timelineTooTall(double height, double maxHeight);

void writeTimelineSvg(const Timeline& timeline, std::ostream& out);

// Time axis ticks: round steps (1, 2 or 5 times a power of ten) from `start` to `end`, as
// many as fit `pixels` with room for each tick's label. The labels are the ticks written as
// the reports write numbers.
std::vector<double> axisTicks(double start, double end, double pixels);
std::string tickText(double tick);

}  // namespace tempora::report
