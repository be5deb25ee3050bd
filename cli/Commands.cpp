/*
 * Runs the command named in the options and turns its outcome into an exit code. check and
 * validate go straight to their own functions; the others run through one object that holds the
 * streams, the instance and a report buffer. Such a command typically loads the instance, writes
 * its report into the buffer as text or JSON, and delivers the buffer to the output, while
 * messages go to the error stream. simulate delivers after each run, and plan saves its solution
 * file before it prints.
 */
#include "Commands.h"

#include <chrono>
#include "Check.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Compact.h"
#include "Json.h"
#include "Pictures.h"
#include "Summary.h"
#include "Validate.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/planner/Planner.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

namespace {

// Bytes as megabytes with one decimal, for the search's reports.
double megabytes(std::uint64_t bytes) { return std::floor(static_cast<double>(bytes) / 100000.0) / 10.0; }

const char* const PREFIX = "tempora-cli: ";

// Writes a report's text to the real output in one piece: reports flush at every line end,
// which costs nothing on a string stream.
void deliver(std::ostringstream& buffer, std::ostream& out) {
    const std::string text = std::move(buffer).str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // A moved-from string stream is valid; giving it a new, empty text makes it reusable.
    buffer.str(std::string());  // NOLINT(bugprone-use-after-move)
}

// Why the file cannot be read as a description, or nothing when `in` holds it open.
std::optional<std::string> openDescription(const std::string& fileName, std::ifstream& in) {
    std::error_code error;
    // This overload reports a problem through the error code instead of throwing. The code itself
    // is not examined: a status other than the two tested below goes on to the attempt to open the
    // file.
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return "no such file";
    }
    // Asked before opening because on some platforms a folder opens like a file and fails only
    // when it is read.
    if (status.type() == std::filesystem::file_type::directory) {
        return "it is a folder";
    }
    in.open(fileName);
    if (!in.is_open()) {
        return "it cannot be opened";
    }
    // Whatever cannot even be read from (the first read fails outright) is no file to us.
    in.peek();
    // Only bad counts as a failure here. An empty file merely reaches its end at the peek, and it
    // is accepted as readable.
    if (in.bad()) {
        return "it cannot be read";
    }
    // Removes the end-of-file state that the peek leaves on an empty file, so the reader starts
    // with a stream in good state.
    in.clear();
    return std::nullopt;
}

// The state of a single command run. Options and both outputs are references to the caller's
// objects, which must outlive it; the instance is filled by load, so a command that needs it calls
// load first.
class CliRun {
public:
    // The silent stream has no buffer behind it, so what is written to it is dropped. It is
    // declared before streams and therefore exists when streams is set up; keep the two members in
    // that order. Without --verbose only the echo is silenced, and messages still go to err.
    CliRun(const Options& options, std::ostream& out, std::ostream& err)
        : options(options), out(out), err(err), silent(nullptr), streams{options.verbose ? err : silent, err} {}

    ExitCode run() {
        // One entry a command: its name and the member that runs it.
        static const std::pair<const char*, ExitCode (CliRun::*)()> COMMANDS[] = {
            {"show", &CliRun::show},         {"lex", &CliRun::lex},   {"chains", &CliRun::chains},
            {"simulate", &CliRun::simulate}, {"plan", &CliRun::plan}, {"timeline", &CliRun::timeline},
        };
        // A new command needs just an entry in the table above and a member function of the same
        // signature. check and validate are absent because runCommand takes them first.
        for (const auto& [name, runner] : COMMANDS) {
            if (options.command == name) {
                return (this->*runner)();
            }
        }
        err << PREFIX << "unknown command '" << options.command << "'\n";
        err.flush();
        return ExitCode::failure;
    }

private:
    bool json() const { return options.format == Format::json; }

    // Opens the file or says once, with its name, why it cannot.
    bool open(std::ifstream& in) {
        if (const std::optional<std::string> reason = openDescription(options.fileName, in)) {
            err << PREFIX << "cannot read " << options.fileName << ": " << *reason << '\n';
            err.flush();
            return false;
        }
        return true;
    }

    // False means only that the file could not be opened or read. What the reader has to say about
    // the contents goes to the streams and does not change the result.
    bool load() {
        std::ifstream in;
        if (!open(in)) {
            return false;
        }
        instance.readInstanceFromStream(in, streams);
        return true;
    }

    ExitCode show() {
        if (!load()) {
            return ExitCode::failure;
        }
        if (json()) {
            writeInstanceJson(instance, buffer);
        } else {
            instance.printInstance(buffer);
        }
        deliver(buffer, out);
        return ExitCode::done;
    }

    // Works on the lines of the file and does not call load: the instance only serves to read the
    // lines, which then go to the scanner. The scanner's messages go to err, apart from the
    // report.
    ExitCode lex() {
        std::ifstream in;
        if (!open(in)) {
            return ExitCode::failure;
        }
        std::vector<std::string> linesOfDescription;
        instance.readDescriptionStream(in, linesOfDescription, streams.echo);
        LexScanner scanner;
        std::vector<TokenVector> tokenVectors;
        std::vector<CategoryVector> categoryVectors;
        scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors, err);
        if (json()) {
            writeLexJson(tokenVectors, categoryVectors, buffer);
        } else {
            scanner.printLexicalInfo(tokenVectors, categoryVectors, buffer);
        }
        deliver(buffer, out);
        return ExitCode::done;
    }

    ExitCode chains() {
        if (!load()) {
            return ExitCode::failure;
        }
        std::vector<EventChain> eventIdChains;
        buildEventChains(instance, eventIdChains);
        if (json()) {
            writeChainsJson(instance, eventIdChains, buffer);
        } else {
            printEventChains(instance, eventIdChains, buffer);
            endLine(buffer);
        }
        deliver(buffer, out);
        return ExitCode::done;
    }

    // --summary and --curve hand the loaded instance to their own functions, and the summary wins
    // if both are set. Otherwise the runs are made one by one, each delivered as soon as it is
    // done, so a long series shows its results as it goes.
    ExitCode simulate() {
        if (!load()) {
            return ExitCode::failure;
        }
        if (options.summary) {
            return runSummary(instance, options, out, err);
        }
        if (options.curve) {
            return drawCurve(options, instance, out, err);
        }
        const int scale = static_cast<int>(options.scale);
        // One source serves all the runs. The seed fixes the start of the first, and each later
        // run goes on from the state the one before it left, so creating the source inside the
        // loop would make every run the same.
        RandomSource random(static_cast<std::uint32_t>(options.seed));
        bool someNotRun = false;
        for (long long k = 0; k < options.runs; ++k) {
            // Filled before the run draws, so that it gets the random state the run starts from.
            // Runs are numbered from 1.
            const RunHeader header{k + 1, random.state, scale};
            if (!json() && !options.compact) {
                // The simulation must stand to the left of the ||. With the flag first,
                // short-circuiting would skip every run after the first that could not be carried
                // out.
                someNotRun = runSimulation(instance, scale, buffer, random) == SimulationOutcome::NOT_RUN || someNotRun;
                deliver(buffer, out);
                continue;
            }
            const SimulationRecord record = recordSimulation(instance, scale, random);
            if (json()) {
                // The explanation goes to err because the standard report must remain pure JSON.
                if (!record.draw.complete) {
                    err << PREFIX;
                    writeNotRun(instance, record.draw, scale, err);
                }
                writeRunJson(instance, header, record, buffer);
            } else {
                writeRunCompact(instance, header, record, buffer);
            }
            deliver(buffer, out);
            someNotRun = someNotRun || !record.draw.complete;
        }
        // A single run that could not be carried out makes the whole command fail, though the
        // other runs are still made and reported.
        return someNotRun ? ExitCode::failure : ExitCode::done;
    }

    // The exit code tells the outcomes apart: failure for a file that cannot be read, a refused
    // instance or a solution file that cannot be written, limitReached when the node limit stops
    // the search, and otherwise done or noSolution.
    ExitCode plan() {
        if (!load()) {
            return ExitCode::failure;
        }
        Solution result;
        // The search writes its messages here and not to err, so they do not mix with the progress
        // lines. They are delivered once it has ended.
        std::ostringstream searchMessages;
        SearchLimits limits;
        // A limit given by the user comes first. Otherwise the default depends on the instance and
        // on which of the two searches is to run.
        limits.maxStoredNodes = options.maxNodes
                                    ? static_cast<std::uint64_t>(*options.maxNodes)
                                    : (options.timed ? defaultTimedNodeLimit(instance) : defaultNodeLimit(instance));
        // --quiet overrides both other conditions. Without it, either the progress option or a
        // terminal on standard error is enough to switch the lines on.
        if (!options.quiet && (options.progress || options.errIsTerminal)) {
            limits.onProgress = [this](const SearchProgress& progress) {
                err << PREFIX << "searching: " << progress.nodesStored << " nodes stored, "
                    << static_cast<unsigned long long>(progress.nodesPerSecond) << " nodes/s, "
                    << megabytes(progress.bytesHeld) << " MB held, " << progress.seconds << " s\n";
                err.flush();
            };
        }
        // Both searches fill the same Solution and return the same kind of result, so the steps
        // below need not know which one ran.
        const SearchResult searched = options.timed ? searchTimed(limits, result, searchMessages)
                                                    : searchPlan(instance, result, limits, searchMessages);
        deliver(searchMessages, err);
        if (searched.outcome == SearchOutcome::inconsistent_intervals) {
            // The search refused the instance: the lines that say so and its verdict went to
            // the diagnostics.
            return ExitCode::failure;
        }
        const SearchCost cost{searched.seconds, true, searched.nodesStored,
                              searched.outcome == SearchOutcome::limit_reached};
        // Returns before the solution file is touched, so a file from an earlier run stays as it
        // was. On standard output only JSON gets a document; the text layouts print nothing there.
        if (cost.limitReached) {
            err << PREFIX << "search stopped at the node limit of " << limits.maxStoredNodes << ": "
                << searched.nodesStored << " nodes stored in " << searched.seconds << " s, "
                << megabytes(searched.peakBytesHeld) << " MB held at most; no plan found so far"
                << (options.maxNodes ? " (a larger --max-nodes searches further)\n" : "\n");
            err.flush();
            if (json()) {
                writePlanJson(result, cost, buffer);
                deliver(buffer, out);
            }
            return ExitCode::limitReached;
        }

        // The file first: a plan that could not be kept where it was asked to go is a
        // failure, and then nothing is printed.
        std::optional<std::string> target = options.outputFile;
        // --write takes precedence: the derived path replaces an --output path if both are given.
        if (options.write) {
            target = solutionFilePath();
        }
        if (target) {
            std::ostringstream complaint;
            // A completed search that found no plan comes here too, so its result is also written
            // to the file.
            if (!writeSolution(result, std::filesystem::path(*target), complaint)) {
                err << PREFIX << complaint.str();
                err.flush();
                return ExitCode::failure;
            }
        }

        if (json()) {
            writePlanJson(result, cost, buffer);
        } else if (options.compact) {
            writePlanCompact(result, buffer);
        } else {
            printSolution(result, buffer);
        }
        deliver(buffer, out);
        return result.solutionFound ? ExitCode::done : ExitCode::noSolution;
    }

    // The timed search, its plan as the Solution the reports print.
    SearchResult searchTimed(const SearchLimits& limits, Solution& result, std::ostream& messages) {
        const TimedSearchResult timed = searchTimedPlan(instance, limits, messages);
        // The assignment replaces the whole Solution, so solutionFound has to be set after it.
        result = solutionOf(instance, timed.plan);
        result.solutionFound = timed.outcome == SearchOutcome::found;
        return SearchResult{timed.outcome, timed.nodesStored, timed.seconds, timed.peakBytesHeld};
    }

    ExitCode timeline() { return load() ? drawTimeline(options, instance, out, err) : ExitCode::failure; }

    // The derived solution file name of the instance file's base name, in its folder.
    std::string solutionFilePath() const {
        // For a bare file name the parent path is empty, and the result is the derived name alone,
        // relative to the current folder.
        const std::filesystem::path instancePath(options.fileName);
        return (instancePath.parent_path() / solutionFileName(instancePath.filename().string())).string();
    }

    const Options& options;
    std::ostream& out;
    std::ostream& err;
    std::ostream silent;
    LoadStreams streams;
    // Shared by the reports of this run. deliver empties it each time, which keeps one simulation
    // run's text from appearing again with the next.
    std::ostringstream buffer;
    TemporalInstance instance;
};

}  // namespace

ExitCode runCommand(const Options& options, std::ostream& out, std::ostream& err) {
    // These two are answered before a CliRun is built. Every other name goes on to run, which also
    // reports the unknown ones.
    if (options.command == "check") {
        return runCheck(options.check, out, err);
    }
    if (options.command == "validate") {
        return runValidate(options, out, err);
    }
    CliRun run(options, out, err);
    return run.run();
}

}  // namespace tempora::cli
