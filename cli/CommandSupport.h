#pragma once

// What several commands of tempora-cli share: loading the description file with the one
// message for a file that cannot be read, its errors and warnings and its refusal, delivering a
// buffered report, reporting a long search's progress, and writing a picture to --output or
// standard output.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/DescriptionLoad.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/simulation/RunProgress.h"
#include "tempora/util/Diagnostic.h"

namespace CLI {
class App;
}

namespace tempora::cli {

// Which progress report progressReport gives.
struct ExactProgressTag {};
struct RunProgressTag {};

// What every message of tempora-cli on standard error begins with.
inline constexpr const char* PREFIX = "tempora-cli: ";

// The usage error of --compact (simulate, plan) with --format json.
inline constexpr const char* COMPACT_WITH_JSON = "--compact is a text layout and does not go with --format json";

// Opens the description file in `in`; false, after "tempora-cli: cannot read NAME: REASON" on
// `err`, when it cannot be read.
bool openDescription(const std::string& fileName, std::ifstream& in, std::ostream& err);

// What a command that computes on a description does with the description's findings.
struct FindingsOptions {
    bool quiet = false;    // print none of them
    bool lenient = false;  // compute on a description whose findings have an error
};

// --lenient, for a command that computes on a description.
void addLenientOption(CLI::App& command, bool& lenient);

// --quiet, for a command that has no --quiet of its own.
void addQuietOption(CLI::App& command, bool& quiet);

// The most findings printed before a use: check lists them all.
inline constexpr std::size_t FINDINGS_SHOWN = 10;

// A description loaded for use, and how many findings of each severity its load has.
struct LoadedDescription {
    TemporalInstance instance;
    FindingCounts findings;
    // The intervals that do not begin before they end, with their places, for a use that
    // refuses one to say where it is.
    std::vector<IntervalFinding> badIntervals;
};

// The description that `in` (the file `fileName`) holds, loaded for use (DescriptionLoad.h):
// with --verbose the lines read and the reader's own messages go to `err`. Unless `findings`
// is quiet, its errors and warnings go to `err` first, as check gives them after the prefix,
// at most FINDINGS_SHOWN, then how many more. Nothing, after a line that says why on `err`,
// for a description with an error, unless `findings` is lenient.
std::optional<LoadedDescription> loadDescription(std::istream& in, const std::string& fileName,
                                                 const CommonOptions& common, FindingsOptions findings,
                                                 std::ostream& err);

// openDescription, then loadDescription; nothing when the file cannot be read or is refused.
std::optional<LoadedDescription> loadInstance(const std::string& fileName, const CommonOptions& common,
                                              FindingsOptions findings, std::ostream& err);

// Writes a report's text to `out` in one piece and empties the buffer for the next report:
// reports flush at every line end, which costs nothing on a string stream.
void deliver(std::ostringstream& buffer, std::ostream& out);

// The buffer of a PiecewiseReport: it takes the line-end flushes of a report without passing
// them on, and writes to `target` each time a piece is full and at finish.
class PiecewiseBuffer : public std::streambuf {
public:
    explicit PiecewiseBuffer(std::ostream& target);
    PiecewiseBuffer(const PiecewiseBuffer&) = delete;
    PiecewiseBuffer& operator=(const PiecewiseBuffer&) = delete;
    ~PiecewiseBuffer() override = default;

    // Writes what is left and flushes `target`.
    void finish();

protected:
    int_type overflow(int_type c) override;
    int sync() override { return 0; }

private:
    void writePiece();

    std::ostream& target;
    std::vector<char> piece;
};

// A report written to `out` in pieces of a megabyte: as few writes as a string stream
// delivered at once, and never the whole report in memory (the instance report of a large
// description is several times its size). Call finish once the report is written.
class PiecewiseReport : public std::ostream {
public:
    explicit PiecewiseReport(std::ostream& out) : std::ostream(nullptr), buffer(out) { rdbuf(&buffer); }

    void finish() { buffer.finish(); }

private:
    PiecewiseBuffer buffer;
};

// Writes the text to the file `outputFile` when it is given, else to `out`. False, with the
// reason on `err`, when the file cannot be written.
bool writeOutput(const std::optional<std::string>& outputFile, const std::string& text, std::ostream& out,
                 std::ostream& err);

// Bytes as megabytes with one decimal, for the search's reports.
double megabytes(std::uint64_t bytes);

// The progress reports of long work, one line on `err` each time the work calls them:
// "tempora-cli: WHAT: HOW FAR, S s", the time so far last.
// A search: nodes stored, nodes a second, memory held.
std::function<void(const SearchProgress&)> progressReport(std::ostream& err);
// The exact sweep: states carried and held, states a second, the time reached, the probability
// so far.
std::function<void(const ExactProgress&)> progressReport(std::ostream& err, ExactProgressTag);
// Runs counted: runs played of those asked for, runs a second, the time left at that rate.
std::function<void(const RunProgress&)> progressReport(std::ostream& err, RunProgressTag);

// Ctrl-C stopped long work: the exit code, after "tempora-cli: stopped by Ctrl-C: HOW FAR" on
// `err`.
ExitCode reportInterrupted(std::ostream& err, const std::string& howFar);

}  // namespace tempora::cli
