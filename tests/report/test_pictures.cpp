// The pictures: text made safe for XML, labels cut to size, and layouts whose
// labels never overlap, also at 200 events and 16 variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "PlanBuilders.h"
#include "tempora/plan/Plan.h"
#include "tempora/report/Curve.h"
#include "tempora/report/RunTimeline.h"
#include "tempora/report/Svg.h"
#include "tempora/report/TimelineSvg.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {
namespace {

using report::svg::Box;
using report::svg::PlacedLabel;

// Each case pairs raw text with the exact bytes the picture may contain. Text that already looks
// escaped is escaped again, so "&amp;" is shown to the reader as those five characters and not as
// a bare ampersand.
TEST(Svg, TextIsEscapedAndMadeValid) {
    struct Case {
        std::string raw;
        std::string expected;
    };
    // Invalid input becomes U+FFFD, the bytes EF BF BD, once for each byte that fails: the
    // overlong pair gives two, the three bytes of the surrogate give three. The case with a zero
    // byte passes its length of 3, since a string built from the bare literal would end at the
    // zero. Some expected literals are split because a hex escape would otherwise take a following
    // letter such as b as one more digit.
    const std::vector<Case> cases = {
        {"lamp", "lamp"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"&amp;", "&amp;amp;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                            // valid UTF-8 stays
        {"x\xFFy", "x\xEF\xBF\xBDy"},                              // a byte that starts nothing
        {"\xC3", "\xEF\xBF\xBD"},                                  // a sequence cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},  // control characters are no XML
        {"a\x1b[0m", "a\xEF\xBF\xBD[0m"},
        {"tab\there", "tab\there"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the basic plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report::svg::escaped(c.raw), c.expected) << c.raw;
    }
}

TEST(Svg, LabelsAreCutByCharactersNotBytes) {
    struct Case {
        std::string raw;
        std::size_t maxChars;
        std::string shown;
    };
    // The ellipsis counts as one character of the limit and the front gets the odd one of those
    // kept. With 8 allowed, "switchOnAgain" keeps 7: "swit" in front and "ain" behind; with 9 it
    // is 4 and 4. With 2 allowed only one character is left, and it goes to the front. Four
    // two-byte letters cut to 3 show that the limit counts characters, not bytes.
    const std::vector<Case> cases = {
        {"switchOn", 8, "switchOn"},
        {"switchOnAgain", 8,
         "swit\xE2\x80\xA6"
         "ain"},
        {"anEventWithAVeryLongName12", 9,
         "anEv\xE2\x80\xA6"
         "me12"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xE2\x80\xA6\xC3\xA9"},
        {"ab", 2, "ab"},
        {"abc", 2, "a\xE2\x80\xA6"},
        {"abc", 0, "\xE2\x80\xA6"},
        {"abc", 1, "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        const report::svg::Label label = report::svg::fitLabel(c.raw, c.maxChars);
        EXPECT_EQ(label.shown, c.shown) << c.raw;
        // The limit is raised to 1 because a limit of 0 still yields a lone ellipsis, so that a
        // cut name leaves some mark in the picture.
        EXPECT_LE(report::svg::charCount(label.shown), std::max<std::size_t>(1, c.maxChars)) << c.raw;
        EXPECT_EQ(label.full, c.raw) << c.raw;
    }
    // A cut label carries its full text as a tooltip; one that fits has none.
    std::ostringstream cut;
    // The cut is made on the raw text and the escaping comes after it. Of "a<bcdef" with 4
    // allowed, "a<" and "f" stay, and only then does "<" become "&lt;"; in the other order an
    // entity could be counted as four characters or cut in two.
    report::svg::writeLabel(PlacedLabel{1, 2, report::svg::Anchor::start, "name", report::svg::fitLabel("a<bcdef", 4)},
                            cut);
    EXPECT_EQ(cut.str(),
              "<text x=\"1\" y=\"2\" class=\"name\"><title>a&lt;bcdef</title>a&lt;\xE2\x80\xA6"
              "f</text>\n");
    std::ostringstream whole;
    // The counterpart without a cut: 1.006 is rounded to 1.01, the empty class leaves no class
    // attribute, and the end anchor is written out, whereas the start anchor above is left to the
    // SVG default.
    report::svg::writeLabel(PlacedLabel{1.006, 2.5, report::svg::Anchor::end, "", report::svg::fitLabel("ab", 4)},
                            whole);
    EXPECT_EQ(whole.str(), "<text x=\"1.01\" y=\"2.5\" text-anchor=\"end\">ab</text>\n");
}

// Coordinates keep at most two decimals and no trailing zeros. A small negative value must not
// come out as "-0", and an infinite one is written as 0, since "inf" is no number in SVG.
TEST(Svg, Numbers) {
    EXPECT_EQ(report::svg::number(12.0), "12");
    EXPECT_EQ(report::svg::number(12.345), "12.35");
    EXPECT_EQ(report::svg::number(-0.001), "0");
    EXPECT_EQ(report::svg::number(0.1), "0.1");
    EXPECT_EQ(report::svg::number(1.0 / 0.0), "0");
}

TEST(Svg, AxisTicksLeaveRoomForTheirLabels) {
    struct Case {
        double start;
        double end;
        double pixels;
    };
    // The spans are picked for awkward labels: very small and very large ends, a start that is no
    // round number, a span of 1 beginning at 1000000 where neighbouring ticks need many digits,
    // and an axis only 30 pixels wide, which still has to get at least one tick.
    const std::vector<Case> cases = {
        {0, 10, 720},         {0, 1, 720},       {3.5, 8, 720},           {0, 0.0001, 720},
        {0, 123456.789, 720}, {0, 1e9, 720},     {1000000, 1000001, 720}, {0, 10, 30},
        {0, 3, 704},          {0.05, 0.15, 720},
    };
    for (const Case& c : cases) {
        const std::vector<double> ticks = report::axisTicks(c.start, c.end, c.pixels);
        ASSERT_FALSE(ticks.empty()) << c.start << " to " << c.end;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            // Tick positions are results of floating-point arithmetic, so a tick may miss the end
            // of the axis by a billionth of the span without counting as outside.
            EXPECT_GE(ticks[k], c.start - (c.end - c.start) * 1e-9);
            EXPECT_LE(ticks[k], c.end + (c.end - c.start) * 1e-9);
            if (k > 0) {
                // The distance between two ticks in pixels: on an axis from 0 to 10 over 720
                // pixels, ticks 2 apart would lie 144 pixels apart.
                const double gap = (ticks[k] - ticks[k - 1]) / (c.end - c.start) * c.pixels;
                // Neighbouring labels centred on their ticks reach towards each other by half of
                // each width. For "8" and "10" that is (1 + 2) / 2 = 1.5 glyph widths, which the
                // gap must exceed. Dividing by 2.0 keeps the half that integer division would
                // drop.
                const double halves = (report::tickText(ticks[k]).size() + report::tickText(ticks[k - 1]).size()) /
                                      2.0 * report::svg::GLYPH_WIDTH;
                EXPECT_GT(gap, halves) << c.start << " to " << c.end << " at " << ticks[k];
            }
        }
    }
}

// Every label lies inside the picture and no two overlap.
void expectLabelsApart(const std::vector<PlacedLabel>& labels, double width, double height, const std::string& what) {
    // Shared by the layout tests below. It works on the boxes the labels report about themselves,
    // not on rendered text, so it is only as good as the width that box() assumes for a character.
    std::vector<Box> boxes;
    for (const PlacedLabel& label : labels) {
        boxes.push_back(label.box());
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Touching the edge of the picture is allowed; only reaching past it fails.
        EXPECT_GE(boxes[i].left, 0.0) << what << ": " << labels[i].label.shown;
        EXPECT_GE(boxes[i].top, 0.0) << what << ": " << labels[i].label.shown;
        EXPECT_LE(boxes[i].right, width) << what << ": " << labels[i].label.shown;
        EXPECT_LE(boxes[i].bottom, height) << what << ": " << labels[i].label.shown;
        // Starting at i + 1 compares each pair once and no label with itself. The large picture
        // has at least 416 labels, hence more than 86000 pairs, which is still quick.
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(boxes[i].overlaps(boxes[j]))
                << what << ": '" << labels[i].label.shown << "' and '" << labels[j].label.shown << "'";
        }
    }
}

// 200 events over 16 variables with long names, some of them cut, played at random.
TemporalInstance largeInstance() {
    TemporalInstance instance;
    // Names and ids are entered in both maps, as the instance is built by hand here and not loaded
    // from a description. The two maps must agree.
    for (std::uint16_t id = 0; id < 16; ++id) {
        const std::string name = "variableWithAVeryLongName" + std::to_string(id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    // The goal asks for variable 3 to be true and variable 9 to be false. The test of bars and
    // lanes relies on this: it expects exactly two goal lanes.
    instance.goal.positiveVarBitset.set(3);
    instance.goal.negativeVarBitset.set(9);
    for (int e = 0; e < 200; ++e) {
        Event event;
        // Every third event gets a name too long for its place, so that cut and whole labels stand
        // side by side.
        event.name = (e % 3 == 0 ? "anEventWhoseNameIsFarTooLongToShowInFull" : "e") + std::to_string(e);
        // Intervals start half a unit apart and last 1 to 7 units, so many of them overlap in
        // time. Event 8, for example, runs from 4 to 4 + 1 + 1 = 6.
        event.setTimeInterval(e * 0.5, e * 0.5 + 1 + e % 7);
        CausalRule rule;
        // The rule has no pre-conditions, so it applies in every state. Setting variable e mod 16
        // and clearing the one five further on keeps the two distinct: event 12 sets 12 and clears
        // 1. The lanes thereby change value many times over a run.
        rule.postConditions.positiveVarBitset.set(static_cast<std::size_t>(e % 16));
        rule.postConditions.negativeVarBitset.set(static_cast<std::size_t>((e + 5) % 16));
        event.addCausalRule(rule);
        instance.vectOfEvents.push_back(event);
    }
    return instance;
}

TEST(TimelineLayout, LabelsNeverOverlapAt200EventsAnd16Variables) {
    const TemporalInstance instance = largeInstance();
    RandomSource random(1);
    const SimulationRecord record = recordSimulation(instance, 100, random);
    // The counts below need all 200 events in the record, so a draw that is not complete ends the
    // test here.
    ASSERT_TRUE(record.draw.complete);
    Timeline timeline = timelineOfSteps(instance, record.steps);
    timeline.fileName = "large.txt";
    timeline.subject = "run of seed 1";
    timeline.scale = 100;
    const report::TimelineLayout layout = report::layoutTimeline(timeline);
    expectLabelsApart(layout.labels, layout.width, layout.height, "200 events");
    // A name label per row and per lane, a rule label per row.
    std::size_t names = 0;
    std::size_t rules = 0;
    for (const PlacedLabel& label : layout.labels) {
        names += label.cssClass == "name" ? 1 : 0;
        rules += label.cssClass == "rule" ? 1 : 0;
    }
    // 200 rows and 16 lanes each have one name label, also where the name is cut.
    EXPECT_EQ(names, 216u);
    EXPECT_EQ(rules, 200u);
    // The cast to long drops a fraction, so equality means that the size of the picture is a whole
    // number of pixels.
    EXPECT_EQ(layout.width, static_cast<double>(static_cast<long>(layout.width)));
    EXPECT_EQ(layout.height, static_cast<double>(static_cast<long>(layout.height)));
    // The rows and lanes get their room: the picture grows with them.
    EXPECT_GT(layout.height, 200 * report::TimelineLayout::ROW_PITCH + 16 * report::TimelineLayout::LANE_PITCH);
    // The height can be asked for without the layout, and the two answers must be the same number.
    // Whoever changes what takes up height in one has to keep the other in step.
    EXPECT_EQ(report::timelineHeight(timeline), layout.height);
}

TEST(TimelineLayout, LabelsNeverOverlapInSmallAndOddCases) {
    TemporalInstance lamp;
    lamp.load(
        LoadSource::text("Variables: power, lamp\nInitial State: power\nGoal: lamp\n"
                         "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
                         "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n"));
    // switchOn at the end of its interval.
    const std::vector<Step> steps = playPlan(lamp, testing::planOfSteps({testing::step(0, 0, 5.0)}));
    ASSERT_EQ(steps.size(), 1u);
    struct Case {
        const char* name;
        Timeline timeline;
    };
    Timeline longTitle = timelineOfSteps(lamp, steps);
    longTitle.fileName = std::string(300, 'x') + ".txt";
    longTitle.subject = "run of seed 4294967295";
    // An empty instance without steps: the layout has to cope with no rows, no lanes and no
    // interval to take a time span from.
    Timeline nothing = timelineOfSteps(TemporalInstance(), {});
    // Only the ends of the axis are changed. The step at 5 and the intervals keep their times and
    // lie far beyond the end of 0.000001, so labels placed by time must still be kept inside the
    // picture.
    Timeline tiny = timelineOfSteps(lamp, steps);
    tiny.start = 0.0;
    tiny.end = 1e-6;
    Timeline largest = timelineOfSteps(lamp, steps);
    // Both ends are finite, but end minus start overflows a double to infinity. A position
    // computed from that plain difference would be useless, and its label would fail the checks on
    // the boxes.
    largest.start = -std::numeric_limits<double>::max();
    largest.end = std::numeric_limits<double>::max();
    const std::vector<Case> cases = {
        {"a plan that leaves an event out", timelineOfSteps(lamp, steps)},
        {"a title longer than the picture", longTitle},
        {"no events, no variables", nothing},
        {"a tiny span", tiny},
        {"the largest finite span", largest},
    };
    for (const Case& c : cases) {
        const report::TimelineLayout layout = report::layoutTimeline(c.timeline);
        expectLabelsApart(layout.labels, layout.width, layout.height, c.name);
        EXPECT_EQ(report::timelineHeight(c.timeline), layout.height) << c.name;
        std::ostringstream svg;
        report::writeTimelineSvg(c.timeline, svg);
        // The closing tag is the last thing an SVG document needs, so finding it shows that the
        // writer got through to the end of the picture.
        EXPECT_NE(svg.str().find("</svg>\n"), std::string::npos) << c.name;
    }
}

TEST(TimelineSvg, OneBarPerEventAndOneLanePerVariable) {
    const TemporalInstance instance = largeInstance();
    // Event 4 has the interval from 2 to 7, so 3 lies inside it. Its rule sets variable 4 and
    // clears 9, which leaves 3 false; the goal therefore does not hold in any state, as the
    // caption checked below says.
    const std::vector<Step> steps = playPlan(instance, testing::planOfSteps({testing::step(4, 0, 3.0)}));
    ASSERT_EQ(steps.size(), 1u);
    Timeline timeline = timelineOfSteps(instance, steps);
    std::ostringstream out;
    report::writeTimelineSvg(timeline, out);
    const std::string svg = out.str();
    // Counts occurrences in the finished text. The search resumes one character after the last
    // match, so the loop moves on and ends at npos.
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // The pattern has no closing quote and so matches the class "interval" with or without
    // "left-out": 200 bars in all, of which 199 belong to events that did not occur. The count of
    // lanes works the same way, with the 2 goal lanes among the 16.
    EXPECT_EQ(count("<rect class=\"interval"), 200u);
    EXPECT_EQ(count("<rect class=\"interval left-out\""), 199u);
    EXPECT_EQ(count("<path class=\"occurrence\""), 1u);
    EXPECT_EQ(count("<g class=\"lane"), 16u);
    EXPECT_EQ(count("<g class=\"lane goal\""), 2u);
    EXPECT_EQ(count(">left out</text>"), 199u);
    EXPECT_EQ(count("<line class=\"goal-line\""), 0u);
    EXPECT_NE(svg.find("The goal never holds."), std::string::npos);
    // Nothing that reaches out of the file.
    EXPECT_EQ(svg.find("href"), std::string::npos);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("@import"), std::string::npos);
}

TEST(CurveLayout, LabelsNeverOverlap) {
    TemporalInstance lamp;
    lamp.load(LoadSource::text("Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 5\nthen lamp\n"));
    RandomSource random(1);
    const GoalCurve curve = estimateGoalCurve(lamp, 10, 100, random);
    // Both requests describe the same curve, and only the header data differ. The second has a
    // name of 200 characters, the largest 32-bit seed and other large or small numbers, to stretch
    // the title and the caption.
    for (const report::CurveRequest& request : {report::CurveRequest{"lamp.txt", 1, 10, 100},
                                                report::CurveRequest{std::string(200, 'y'), 4294967295u, 32768, 1}}) {
        const report::CurveLayout layout = report::layoutCurve(curve, request);
        expectLabelsApart(layout.labels, layout.width, layout.height, request.fileName);
    }
    // The largest finite bound (a number is written in digits): the axis has two ticks, the
    // ends, and the label of the last, "1.79769e+308", is wide.
    TemporalInstance largest;
    // 17 digits followed by 292 zeros make a number of 309 digits, about 1.797e308.
    largest.load(LoadSource::text("Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 17976931348623157" +
                                  std::string(292, '0') + "\nthen lamp\n"));
    // Checks that the text was read as exactly the largest double; otherwise the layout below
    // would be tested on a harmless span.
    ASSERT_EQ(largest.vectOfEvents.at(0).latestTimePoint, std::numeric_limits<double>::max());
    const GoalCurve wide = estimateGoalCurve(largest, 10, 20, random);
    const report::CurveLayout wideLayout = report::layoutCurve(wide, report::CurveRequest{"largest.txt", 1, 10, 20});
    expectLabelsApart(wideLayout.labels, wideLayout.width, wideLayout.height, "the largest finite bounds");
    std::ostringstream csv;
    report::writeCurveCsv(curve, csv);
    // Only the header row is compared, up to the first line break. Programs that read the columns
    // by name depend on this text.
    EXPECT_EQ(csv.str().substr(0, csv.str().find('\n')), "time,goalReached,runs,probability,low,high");
}

// In continuous time nearly every run that reaches the goal is a point of the curve: the
// picture draws at most a step a quarter pixel, and still ends where the curve ends.
TEST(CurveLayout, AContinuousCurveIsDrawnAtMostAStepAQuarterPixel) {
    TemporalInstance lamp;
    lamp.load(LoadSource::text("Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 5\nthen lamp\n"));
    GoalCurveRequest runs;
    runs.runs = 100000;
    const GoalCurve curve = estimateGoalCurve(lamp, runs);
    // Makes sure there is something to thin out: with few points the limit on the drawn steps
    // would hold without any work by the picture.
    ASSERT_GT(curve.points.size(), 90000u);
    const report::CurveRequest request{"lamp.txt", 1, CONTINUOUS_TIME, 100000};
    const report::CurveLayout layout = report::layoutCurve(curve, request);
    std::ostringstream out;
    report::writeCurveSvg(curve, request, out);
    const std::string svg = out.str();
    const std::size_t start = svg.find("<path class=\"curve\" d=\"");
    ASSERT_NE(start, std::string::npos);
    // The text searched for is 23 characters long, so looking from start + 25 skips the quote that
    // opens the path data and finds the one that closes it.
    const std::string path = svg.substr(start, svg.find('"', start + 25) - start);
    // Each step of the curve is drawn with one vertical move, the path command V, so counting that
    // letter counts the steps. At four steps a pixel, a plot 700 pixels wide would allow 2802 of
    // them, against more than 90000 points.
    const auto steps = static_cast<double>(std::count(path.begin(), path.end(), 'V'));
    EXPECT_LE(steps, 4 * (layout.plotRight - layout.plotLeft) + 2);
    EXPECT_NE(svg.find("continuous time"), std::string::npos);  // the caption names the model
}

// The caption on the axis of a curve that is 0 everywhere, or nothing.
std::string zeroCaption(const std::vector<PlacedLabel>& labels) {
    // The full text is returned and not the shown one, so that a caption cut to fit would still
    // compare equal to the whole sentence.
    for (const PlacedLabel& label : labels) {
        if (label.cssClass == "caption zero-curve") {
            return label.label.full;
        }
    }
    return "";
}

// A curve of probability 0 everywhere lies on the time axis; a caption above it says that the
// goal is never reached, and only there; it keeps clear of the other labels.
TEST(CurveLayout, ACurveOfZeroSaysTheGoalIsNeverReached) {
    struct Case {
        const char* description;
        bool neverReached;
    };
    // In the second case the only event sets power, so lamp stays false. In the third, lamp is
    // true at the start and the goal wants it false, but the rule that would clear it asks for
    // power, which no event sets.
    const Case cases[] = {
        {"Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 5\nthen lamp\n", false},
        {"Variables: lamp, power\nGoal: lamp\nEvent on happens between 1 and 5\nthen power\n", true},
        {"Variables: lamp\nInitial State: lamp\nGoal: not lamp\nEvent off happens between 1 and 5\nIf power\n"
         "then not lamp\n",
         true},
    };
    for (const Case& c : cases) {
        TemporalInstance instance;
        instance.load(LoadSource::text(c.description));
        RandomSource random(1);
        const GoalCurve curve = estimateGoalCurve(instance, 10, 100, random);
        const report::CurveLayout layout = report::layoutCurve(curve, report::CurveRequest{"x.txt", 1, 10, 100});
        expectLabelsApart(layout.labels, layout.width, layout.height, c.description);
        EXPECT_EQ(zeroCaption(layout.labels),
                  c.neverReached ? "The goal is never reached in these runs: the estimate is 0 at every time." : "")
            << c.description;
        std::ostringstream svg;
        report::writeCurveSvg(curve, report::CurveRequest{"x.txt", 1, 10, 100}, svg);
        // Compares two truths, so the case fails when the caption is missing as well as when it
        // appears on a curve that does rise.
        EXPECT_EQ(svg.str().find("never reached") != std::string::npos, c.neverReached) << c.description;
    }
    // The exact curve: 0 everywhere, exactly or within an error bound, against a curve that
    // rises at its last point only.
    struct ExactCase {
        std::vector<ExactCurvePoint> points;
        std::string caption;
    };
    // Each point is a time, a probability and an error bound. The caption names the bound when
    // there is one. A last probability of 1e-300 is far too small to be seen, yet it is not 0, so
    // the claim that the goal is never reached must not be made.
    const ExactCase exactCases[] = {
        {{{0.0, 0.0, 0.0}, {5.0, 0.0, 0.0}}, "The goal is never reached: the probability is 0 at every time."},
        {{{0.0, 0.0, 0.0}, {5.0, 0.0, 0.25}},
         "The goal is never reached: the probability is 0 at every time, to within 0.25."},
        {{{0.0, 0.0, 0.0}, {5.0, 1e-300, 0.0}}, ""},
    };
    for (const ExactCase& c : exactCases) {
        const report::ExactCurveDrawing drawing{"x.txt", 0.0, 5.0, c.points};
        const report::CurveLayout layout = report::layoutExactCurve(drawing);
        expectLabelsApart(layout.labels, layout.width, layout.height, c.caption);
        EXPECT_EQ(zeroCaption(layout.labels), c.caption);
    }
}

// A rule is shown by its text, its place among the event's rules in the tooltip; a plan that
// does not hold says where it fails, in a frame, and keeps its labels apart.
TEST(TimelineSvg, RulesByTheirTextAndAPlanThatDoesNotHold) {
    TemporalInstance lamp;
    lamp.load(
        LoadSource::text("Variables: power, lamp\nInitial State: power\nGoal: lamp\n"
                         "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"));
    // 7.5 lies outside the interval of switchOn, from 1 to 5, and the plan is played all the same:
    // a timeline can be drawn for a plan that does not hold.
    Timeline timeline = timelineOfSteps(lamp, playPlan(lamp, testing::planOfSteps({testing::step(0, 0, 7.5)})));
    // The order matters: the second round puts its reason on the same timeline and nothing takes
    // it off again, so the plan that holds has to come first.
    for (const bool holds : {true, false}) {
        if (!holds) {
            timeline.notHolding = "step 1 (switchOn at 7.5): the time point lies outside the interval [1, 5]";
        }
        std::ostringstream out;
        report::writeTimelineSvg(timeline, out);
        const std::string svg = out.str();
        EXPECT_NE(svg.find(">if power, not lamp then lamp</text>"), std::string::npos);
        EXPECT_NE(svg.find("<title>rule 0: if power, not lamp then lamp</title>"), std::string::npos);
        // The number of the rule belongs in the tooltip only; as visible text it would tell a
        // reader nothing about what the rule does.
        EXPECT_EQ(svg.find(">rule 0</text>"), std::string::npos);
        EXPECT_EQ(svg.find("<rect class=\"not-holding-frame\"") != std::string::npos, !holds);
        EXPECT_EQ(svg.find(">The plan does not hold: step 1 (switchOn at 7.5): the time point lies outside") !=
                      std::string::npos,
                  !holds);
        const report::TimelineLayout layout = report::layoutTimeline(timeline);
        expectLabelsApart(layout.labels, layout.width, layout.height, holds ? "holds" : "does not hold");
    }
}

// The avoided conditions get a caption line and the state that meets one a solid line with
// its tooltip; the labels stay apart.
TEST(TimelineSvg, TheAvoidedConditionsAndTheStateThatMeetsOne) {
    TemporalInstance lamp;
    lamp.load(
        LoadSource::text("Variables: power, lamp\nInitial State: power\nGoal: lamp\n"
                         "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"));
    const std::vector<Step> steps = playPlan(lamp, testing::planOfSteps({testing::step(0, 0, 2.5)}));
    // A condition is two masks, the variables that must be true and those that must be false, with
    // one bit for each variable id. Looking the id up by name keeps the test independent of the
    // order in which the ids are given out.
    const ConditionMasks lit{static_cast<std::uint16_t>(1U << lamp.mapVarNameToVarId.at("lamp")), 0};
    const ConditionMasks power{static_cast<std::uint16_t>(1U << lamp.mapVarNameToVarId.at("power")), 0};
    struct Case {
        const char* what;
        Property property;
        std::string caption;
        std::string mark;  // the line's tooltip; empty: no line
    };
    // In the first case the step at 2.5 lights the lamp and so meets the condition. In the second,
    // power is true from the start, so the initial state meets it before any step, although lamp
    // is listed first. In the third the condition is the absence of power, and no event here
    // clears power.
    const std::vector<Case> cases = {
        {"met after a step", Property::of(lamp, {}, {lit}),
         ">Avoided: lamp. The state at 2.5 meets lamp (solid line).<",
         "<title>the state at 2.5 meets the avoided condition lamp</title>"},
        {"met at the start", Property::of(lamp, {}, {lit, power}),
         ">Avoided: lamp; power. The initial state meets power (solid line).<",
         "<title>the initial state meets the avoided condition power</title>"},
        {"never met", Property::of(lamp, {power}, {ConditionMasks{0, power.positive}}),
         ">Avoided: not power. None is met.<", ""},
    };
    for (const Case& c : cases) {
        const Timeline timeline = timelineOfSteps(lamp, steps, c.property);
        std::ostringstream out;
        report::writeTimelineSvg(timeline, out);
        const std::string svg = out.str();
        EXPECT_NE(svg.find(c.caption), std::string::npos) << c.what << "\n" << svg;
        // An empty mark means that no line may be drawn at all, so a stray line in the third case
        // fails too.
        EXPECT_EQ(svg.find("<line class=\"avoided-line\"") != std::string::npos, !c.mark.empty()) << c.what;
        if (!c.mark.empty()) {
            EXPECT_NE(svg.find(c.mark), std::string::npos) << c.what;
        }
        const report::TimelineLayout layout = report::layoutTimeline(timeline);
        expectLabelsApart(layout.labels, layout.width, layout.height, c.what);
        EXPECT_EQ(report::timelineHeight(timeline), layout.height) << c.what;
    }
    // Without an avoided condition the picture is the one of the timeline without a property.
    std::ostringstream plain;
    std::ostringstream asked;
    report::writeTimelineSvg(timelineOfSteps(lamp, steps), plain);
    report::writeTimelineSvg(timelineOfSteps(lamp, steps, Property::ofGoal(lamp)), asked);
    EXPECT_EQ(plain.str(), asked.str());
}

// The timeline of a numbered run asked a property is the record's run: it stops where the
// record does and marks the state the record says met an avoided condition.
TEST(TimelineSvg, TheTimelineOfARunAskedAProperty) {
    TemporalInstance race;
    // Each event blocks the other: recover needs split to be false and partition needs up to be
    // false. Whichever occurs first therefore decides between the goal and the avoided condition.
    race.load(
        LoadSource::text("Variables: up, split\nGoal: up\nEvent recover happens between 0 and 1\nIf not split\n"
                         "then up\nEvent partition happens between 0 and 1\nIf not up\nthen split\n"));
    const ConditionMasks split{static_cast<std::uint16_t>(1U << race.mapVarNameToVarId.at("split")), 0};
    const Property property = Property::of(race, {}, {split});
    int met = 0;
    for (long long run = 1; run <= 30; ++run) {
        const report::RunHeader header{run, 5, 100, Generator::sound};
        // The same run is made twice, once as a record and once as a timeline, from the same
        // header. The record gets its own copy of the seed, so the header still holds the original
        // one when the timeline is made.
        std::uint32_t seed = header.seed;
        const SimulationRecord record = recordNumberedRun(race, header.scale, header.generator, seed, run, property);
        const std::optional<Timeline> timeline = report::timelineOfRun(race, header, nullptr, property);
        // A timeline is missing exactly when the draw of the run is not complete; such a run has
        // nothing to compare and is skipped.
        ASSERT_EQ(timeline.has_value(), record.draw.complete);
        if (!timeline) {
            continue;
        }
        ASSERT_EQ(timeline->avoidedMet.has_value(), record.avoided.has_value()) << run;
        if (record.avoided) {
            ++met;
            EXPECT_EQ(timeline->avoidedMet->timePoint, record.avoided->timePoint) << run;
            // Once split is true, recover can no longer set up, and the run ends at that state, so
            // the goal must have no first time.
            EXPECT_FALSE(timeline->goalFirstHolds.has_value()) << run;
            // The partition split the brain first: recover never occurred in the run.
            EXPECT_FALSE(timeline->rows[0].occurred) << run;
        }
    }
    // Guards against a loop that compares nothing. The two intervals are equal, so partition
    // should come first in about half of the 30 runs; more than 3 leaves ample room for chance.
    EXPECT_GT(met, 3);
}

// The final value written on a curve, or nothing.
std::string finalValue(const std::vector<PlacedLabel>& labels, const std::string& cssClass) {
    // The class has to match as a whole, which keeps "final-value" of the estimate apart from
    // "final-value exact" of the curve drawn over it.
    for (const PlacedLabel& label : labels) {
        if (label.cssClass == cssClass) {
            return label.label.full;
        }
    }
    return "";
}

// The probability axis fits the values drawn, and the final value is written at the curve's
// end; the exact curve drawn over an estimate gets its own line and final value.
TEST(CurveLayout, TheProbabilityAxisFitsTheCurveAndItsFinalValueIsWritten) {
    struct Case {
        const char* description;
        double top;  // the axis' top
    };
    // In the second case off falls at 0.25 on average and on is spread evenly over 10 units, so
    // the probability is 0.25 / 10 = 0.025. An axis up to 1 would press that curve flat; the
    // expected top of 0.05 lets it fill half the height.
    const Case cases[] = {
        {"Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 5\nthen lamp\n", 1.0},
        // on comes before off one time in forty.
        {"Variables: lamp, broken\nGoal: lamp\nEvent on happens between 0 and 10\nIf not broken\nthen lamp\n"
         "Event off happens between 0 and 0.5\nthen broken\n",
         0.05},
    };
    for (const Case& c : cases) {
        TemporalInstance instance;
        instance.load(LoadSource::text(c.description));
        GoalCurveRequest runs;
        runs.runs = 4000;
        const GoalCurve curve = estimateGoalCurve(instance, runs);
        const report::CurveRequest request{"x.txt", 1, CONTINUOUS_TIME, 4000};
        const report::CurveLayout layout = report::layoutCurve(curve, request);
        EXPECT_EQ(layout.probabilityTop, c.top) << c.description;
        EXPECT_EQ(layout.probabilityTicks.back(), c.top) << c.description;
        // Pixel rows grow downwards, so a y at or beyond plotTop means that the upper end of the
        // last interval is still inside the plot. The axis has to leave room for the interval, not
        // just for the curve.
        EXPECT_EQ(layout.y(curve.points.back().interval.high) >= layout.plotTop, true) << c.description;
        std::ostringstream last;
        // The default format of a stream, six significant digits, is what the label is expected to
        // use as well.
        last << curve.points.back().probability;
        EXPECT_EQ(finalValue(layout.labels, "final-value"), last.str()) << c.description;
        expectLabelsApart(layout.labels, layout.width, layout.height, c.description);

        // A made-up exact curve of two points, from 0 at the start to the true final probability
        // at the end, with error bounds of 0. The estimate ends near the same value, so the two
        // final labels compete for the same spot and have to be moved apart.
        const report::ExactCurveDrawing exact{
            "",
            curve.start,
            curve.end,
            {ExactCurvePoint{curve.start, 0.0, 0.0}, ExactCurvePoint{curve.end, c.top == 1.0 ? 1.0 : 0.025, 0.0}}};
        const report::CurveLayout over = report::layoutCurve(curve, request, &exact);
        EXPECT_EQ(finalValue(over.labels, "final-value exact"), c.top == 1.0 ? "exact 1" : "exact 0.025");
        expectLabelsApart(over.labels, over.width, over.height, c.description);
        std::ostringstream svg;
        report::writeCurveSvg(curve, request, svg, &exact);
        // The path must begin with a move command, and the caption has to explain the second line,
        // as a reader could not tell otherwise which of the two is exact.
        EXPECT_NE(svg.str().find("<path class=\"exact-curve\" d=\"M"), std::string::npos);
        EXPECT_NE(svg.str().find("red dashes: exact."), std::string::npos);
    }
}

}  // namespace
}  // namespace tempora
