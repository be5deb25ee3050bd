// Fuzz target: the timeline and the goal curve of an arbitrary description. The first byte
// picks the granularity scale, the rest is the description. Every picture must be valid UTF-8
// without control characters but newline and tab, keep its labels inside the canvas and apart,
// and every '<' must open an element (names are escaped).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/Curve.h"
#include "tempora/report/Svg.h"
#include "tempora/report/TimelineSvg.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace {

// Takes the canvas size only to print it beside the label's text and box, so a crash log shows how
// far a label strayed. The trap ends the process, which is what makes the fuzzer keep the input.
[[noreturn]] void failLabel(const char* what, const tempora::report::svg::PlacedLabel& label, double width,
                            double height) {
    const tempora::report::svg::Box box = label.box();
    std::fprintf(stderr, "label %s: \"%s\" at [%g, %g]-[%g, %g] in %g x %g\n", what, label.label.shown.c_str(),
                 box.left, box.top, box.right, box.bottom, width, height);
    __builtin_trap();
}

// Compares each pair of labels once, since j starts after i. A box may touch the canvas edge: with
// a width of 800, a right side of exactly 800 passes and 800.5 fails.
void checkLabels(const std::vector<tempora::report::svg::PlacedLabel>& labels, double width, double height) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const tempora::report::svg::Box box = labels[i].box();
        if (box.left < 0.0 || box.top < 0.0 || box.right > width || box.bottom > height) {
            failLabel("outside the canvas", labels[i], width, height);
        }
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            if (box.overlaps(labels[j].box())) {
                failLabel("over another", labels[j], width, height);
            }
        }
    }
}

void checkText(std::string_view svg) {
    // The clean text of the whole picture is the picture itself, but for its line ends.
    std::string withoutLineEnds(svg);
    for (char& c : withoutLineEnds) {
        c = c == '\n' ? ' ' : c;
    }
    if (tempora::report::svg::cleanText(withoutLineEnds) != withoutLineEnds) {
        __builtin_trap();
    }
    // Looks one byte past each '<': "<svg", "</g" and "<?xml" pass, while "<3", "<!" and "<A"
    // trap. A '<' that ends the text is treated as if a space followed, so it traps too and
    // nothing is read past the end.
    for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
        const auto next = static_cast<unsigned char>(at + 1 < svg.size() ? svg[at + 1] : ' ');
        if (next != '/' && next != '?' && (next < 'a' || next > 'z')) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The remainder is 0 to 99, so the scale stays within 1 to 100 and is never zero: byte 0 gives
    // 1, byte 250 gives 51.
    const int scale = 1 + data[0] % 100;
    const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description)).loaded || instance.vectOfEvents.size() > 300) {
        return 0;
    }

    // Seeding from the input's size makes a saved input replay the same draws. The curve below
    // goes on with this generator, so its draws depend on the recorded run coming first.
    tempora::RandomSource random(static_cast<std::uint32_t>(size));
    const tempora::SimulationRecord record = tempora::recordSimulation(instance, scale, random);
    tempora::Timeline timeline = tempora::timelineOfSteps(instance, record.steps);
    // Arbitrary input bytes become the file name, and the cut at 64 bytes can split a multi-byte
    // character, so checkText also covers how the writer cleans and escapes names.
    timeline.fileName = description.substr(0, 64);
    timeline.subject = "fuzz";
    const tempora::report::TimelineLayout layout = tempora::report::layoutTimeline(timeline);
    checkLabels(layout.labels, layout.width, layout.height);
    std::ostringstream picture;
    tempora::report::writeTimelineSvg(timeline, picture);
    checkText(picture.str());

    const tempora::GoalCurve curve = tempora::estimateGoalCurve(instance, scale, 8, random);
    if (!curve.points.empty()) {
        const tempora::report::CurveRequest request{description.substr(0, 64), 1, scale, 8};
        const tempora::report::CurveLayout curveLayout = tempora::report::layoutCurve(curve, request);
        checkLabels(curveLayout.labels, curveLayout.width, curveLayout.height);
        std::ostringstream curvePicture;
        tempora::report::writeCurveSvg(curve, request, curvePicture);
        checkText(curvePicture.str());
    }
    return 0;
}
