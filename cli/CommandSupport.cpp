/*
 * Carries what the commands share between parsing their options and returning an exit code:
 * loading a description, writing a report, and telling the user how long work is going. A load
 * opens the file, has the library read it, prints the findings and either hands over the instance
 * or refuses it. Failures are put into words on `err` where they occur, so a caller that gets
 * false or an empty result only has to choose its exit code. Reports leave whole from a string or
 * in large pieces through a stream buffer. Messages start with PREFIX and are flushed at once.
 */
#include "CommandSupport.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "tempora/report/Findings.h"
#include "tempora/util/Diagnostic.h"
#include "tempora/util/FileText.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

bool openDescription(const std::string& fileName, std::ifstream& in, std::ostream& err) {
    if (const std::optional<std::string> reason = openForReading(fileName, in)) {
        err << PREFIX << "cannot read " << fileName << ": " << *reason << '\n';
        err.flush();
        return false;
    }
    return true;
}

// The parser keeps a reference to the flag and sets it while parsing, so `lenient` must outlive
// the parse. The same holds for the quiet flag.
void addLenientOption(CLI::App& command, bool& lenient) {
    command.add_flag("--lenient", lenient,
                     "compute on a description that check finds errors in, as it was read (as the console does)");
}

void addQuietOption(CLI::App& command, bool& quiet) {
    command.add_flag("--quiet", quiet, "do not print the description's errors and warnings");
}

namespace {

// A finding as tempora-cli's messages: each of its lines after the prefix.
void printMessageLines(const Diagnostic& finding, std::ostream& err) {
    // Rendered to a string first and then split, because one finding may span several lines and
    // PREFIX has to stand before each of them.
    std::ostringstream text;
    printDiagnostic(finding, text);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        err << PREFIX << line << '\n';
    }
    err.flush();
}

// The errors and warnings of the load, the first FINDINGS_SHOWN of them, then how many more;
// notes tell of documented readings and are check's.
void printFindings(const std::vector<Diagnostic>& findings, const std::string& fileName, std::ostream& err) {
    std::size_t shown = 0;
    std::size_t more = 0;
    for (const Diagnostic& finding : findings) {
        // Skipped before either count, so a note neither uses up one of the places shown nor adds
        // to the number of further findings.
        if (finding.severity == Severity::note) {
            continue;
        }
        if (shown < FINDINGS_SHOWN) {
            printMessageLines(finding, err);
            ++shown;
        } else {
            ++more;
        }
    }
    if (more > 0) {
        err << PREFIX << "and " << report::counted(more, "finding") << " more: tempora-cli check " << fileName
            << " lists them all\n";
        err.flush();
    }
}

}  // namespace

// An empty result means the description was refused. The refusal is printed even when
// `findings.quiet` holds back the findings, so the command never ends without a reason.
std::optional<LoadedDescription> loadDescription(std::istream& in, const std::string& fileName,
                                                 const CommonOptions& common, FindingsOptions findings,
                                                 std::ostream& err) {
    DescriptionLoad load =
        tempora::loadDescription(in, fileName, common.verbose ? LoadStreams{err, err} : LoadStreams::quiet(),
                                 DescriptionUse{.lenient = findings.lenient});
    // Counted on the whole list, so neither quiet nor the cut at FINDINGS_SHOWN changes the
    // numbers passed on.
    const FindingCounts counts = countFindings(load.found.findings);
    if (!findings.quiet) {
        printFindings(load.found.findings, fileName, err);
    }
    if (!load.instance) {
        err << PREFIX << fileName << " is refused for " << report::counted(counts.errors, "error")
            << ": the model read differs from what the file says (tempora-cli check " << fileName
            << " says where; --lenient computes on it as it was read)\n";
        err.flush();
        return std::nullopt;
    }
    return LoadedDescription{std::move(*load.instance), counts, std::move(load.badIntervals)};
}

// Empty both when the file cannot be opened and when its description is refused; either way the
// message is already on `err`.
std::optional<LoadedDescription> loadInstance(const std::string& fileName, const CommonOptions& common,
                                              FindingsOptions findings, std::ostream& err) {
    std::ifstream in;
    if (!openDescription(fileName, in, err)) {
        return std::nullopt;
    }
    return loadDescription(in, fileName, common, findings, err);
}

void deliver(std::ostringstream& buffer, std::ostream& out) {
    // The rvalue str() moves the text out instead of copying it, so a large report need not be
    // held twice.
    const std::string text = std::move(buffer).str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // A moved-from string stream is valid; giving it a new, empty text makes it reusable.
    buffer.str(std::string());  // NOLINT(bugprone-use-after-move)
}

// The whole piece of 1,048,576 bytes is the put area, so characters gather there and `target` sees
// one large write instead of many small ones. `target` is held for later writes and must outlive
// the buffer.
PiecewiseBuffer::PiecewiseBuffer(std::ostream& target) : target(target), piece(std::size_t{1} << 20) {
    setp(piece.data(), piece.data() + piece.size());
}

void PiecewiseBuffer::writePiece() {
    target.write(pbase(), static_cast<std::streamsize>(pptr() - pbase()));
    setp(piece.data(), piece.data() + piece.size());
}

// Called when the piece is full. Writing it out empties the put area, which makes room for `c`; an
// eof argument only asks for the writing. not_eof keeps that case from being returned as a
// failure. A failed write shows in the state of `target`, not in the result.
PiecewiseBuffer::int_type PiecewiseBuffer::overflow(int_type c) {
    writePiece();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Needed after the last output: a final piece that is not full has not triggered overflow and is
// still waiting here.
void PiecewiseBuffer::finish() {
    writePiece();
    target.flush();
}

bool writeOutput(const std::optional<std::string>& outputFile, const std::string& text, std::ostream& out,
                 std::ostream& err) {
    // On this path the result is true whatever happens; a failed write is left in the state of
    // `out` for the caller to test.
    if (!outputFile) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        return true;
    }
    std::ofstream file(*outputFile, std::ios::binary | std::ios::trunc);
    if (file.is_open()) {
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the test below, since buffered bytes may reach the disk only now, and a
        // full disk would otherwise go unnoticed. A failed open also leaves the stream in a failed
        // state, so one test covers opening, writing and closing.
        file.close();
    }
    if (!file) {
        // Saved before anything is printed, as output to `err` may itself change errno.
        const int error = errno;
        err << PREFIX << "cannot write " << *outputFile << ": "
            << (error != 0 ? std::strerror(error) : "the file cannot be written") << '\n';
        err.flush();
        return false;
    }
    return true;
}

// Decimal megabytes cut, not rounded, to one place: 1,990,000 bytes give 19.9, floored to 19,
// hence 1.9.
double megabytes(std::uint64_t bytes) { return std::floor(static_cast<double>(bytes) / 100000.0) / 10.0; }

namespace {

// The one layout of a progress line.
void printProgress(std::ostream& err, const char* what, const std::string& howFar, double seconds) {
    err << PREFIX << what << ": " << howFar << ", " << seconds << " s\n";
    err.flush();
}

// Drops the fraction and keeps large rates out of exponent form: 1234567.8 prints as 1234567,
// where a double would by default print as 1.23457e+06. The rate must be finite, not negative and
// within the range of the type.
unsigned long long perSecond(double rate) { return static_cast<unsigned long long>(rate); }

}  // namespace

// The returned function holds `err` by reference, so the stream must outlive the search that calls
// it.
std::function<void(const SearchProgress&)> progressReport(std::ostream& err) {
    return [&err](const SearchProgress& progress) {
        std::ostringstream howFar;
        howFar << progress.nodesStored << " nodes stored, " << perSecond(progress.nodesPerSecond) << " nodes/s, "
               << megabytes(progress.bytesHeld) << " MB held";
        printProgress(err, "searching", howFar.str(), progress.seconds);
    };
}

// The unnamed tag only selects the overload, because functions cannot differ by return type alone.
std::function<void(const ExactProgress&)> progressReport(std::ostream& err, ExactProgressTag) {
    return [&err](const ExactProgress& progress) {
        std::ostringstream howFar;
        howFar << progress.carriedStates << " states carried, " << progress.statesHeld << " held, "
               << perSecond(progress.statesPerSecond) << " states/s, at time " << progress.timeReached
               << ", probability so far " << progress.probabilitySoFar;
        printProgress(err, "sweeping", howFar.str(), progress.seconds);
    };
}

std::function<void(const RunProgress&)> progressReport(std::ostream& err, RunProgressTag) {
    return [&err](const RunProgress& progress) {
        std::ostringstream howFar;
        howFar << progress.runsPlayed << " of " << progress.runs << " runs, " << perSecond(progress.runsPerSecond)
               << " runs/s, " << std::llround(progress.secondsLeft) << " s left";
        printProgress(err, "counting", howFar.str(), progress.seconds);
    };
}

ExitCode reportInterrupted(std::ostream& err, const std::string& howFar) {
    err << PREFIX << "stopped by Ctrl-C: " << howFar << '\n';
    err.flush();
    return ExitCode::interrupted;
}

}  // namespace tempora::cli
