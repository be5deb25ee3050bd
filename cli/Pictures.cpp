#include "Pictures.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Curve.h"
#include "TimelineSvg.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::cli {

namespace {

const char* const PREFIX = "tempora-cli: ";

// Writes the text to --output, or to `out` without it. False, with the reason on `err`, when
// the file cannot be written.
bool deliverText(const Options& options, const std::string& text, std::ostream& out, std::ostream& err) {
    if (!options.outputFile) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        return true;
    }
    std::ofstream file(*options.outputFile, std::ios::binary | std::ios::trunc);
    if (file.is_open()) {
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
    }
    if (!file) {
        const int error = errno;
        err << PREFIX << "cannot write " << *options.outputFile << ": "
            << (error != 0 ? std::strerror(error) : "the file cannot be written") << '\n';
        err.flush();
        return false;
    }
    return true;
}

// The description's file name without its folders, for a title.
std::string shownFileName(const Options& options) {
    return std::filesystem::path(options.fileName).filename().string();
}

}  // namespace

ExitCode deliverTimeline(const Options& options, const Timeline& timeline, std::ostream& out, std::ostream& err) {
    std::ostringstream picture;
    writeTimelineSvg(timeline, picture);
    return deliverText(options, picture.str(), out, err) ? ExitCode::done : ExitCode::failure;
}

ExitCode drawTimeline(const Options& options, const TemporalInstance& instance, std::ostream& out, std::ostream& err) {
    const int scale = static_cast<int>(options.scale);
    RandomSource random(static_cast<std::uint32_t>(options.seed));
    const SimulationRecord record = recordSimulation(instance, scale, random);
    if (!record.draw.complete) {
        err << PREFIX;
        writeNotRun(instance, record.draw, scale, err);
        return ExitCode::failure;
    }
    Timeline timeline = timelineOfSteps(instance, record.steps);
    timeline.fileName = shownFileName(options);
    timeline.subject = "run of seed " + std::to_string(options.seed);
    timeline.scale = scale;
    return deliverTimeline(options, timeline, out, err);
}

ExitCode drawCurve(const Options& options, const TemporalInstance& instance, std::ostream& out, std::ostream& err) {
    const CurveRequest request{shownFileName(options), static_cast<std::uint32_t>(options.seed),
                               static_cast<int>(options.scale), options.runs};
    RandomSource random(request.seed);
    const GoalCurve curve =
        estimateGoalCurve(instance, request.scale, static_cast<std::uint64_t>(options.runs), random);
    if (curve.firstNotRun) {
        err << PREFIX;
        writeNotRun(instance, *curve.firstNotRun, request.scale, err);
        err << PREFIX << curve.notRun << " of " << options.runs << " simulations could not run and are not counted\n";
        err.flush();
    }
    if (curve.runs == 0) {
        err << PREFIX << "no simulation ran: there is no curve to draw\n";
        err.flush();
        return ExitCode::failure;
    }
    std::ostringstream text;
    if (options.format == Format::json) {
        writeCurveJson(curve, request, text);
    } else if (options.format == Format::csv) {
        writeCurveCsv(curve, text);
    } else {
        writeCurveSvg(curve, request, text);
    }
    if (!deliverText(options, text.str(), out, err)) {
        return ExitCode::failure;
    }
    return curve.notRun > 0 ? ExitCode::failure : ExitCode::done;
}

}  // namespace tempora::cli
