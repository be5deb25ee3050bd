#include "Commands.h"

#include "Check.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/planner/EventChains.h"
#include "tempora/planner/Planner.h"
#include "tempora/planner/SolutionReport.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

namespace {

// Writes a report's text to the real output in one piece: reports flush at every line end,
// which costs nothing on a string stream.
void deliver(std::ostringstream& buffer, std::ostream& out) {
    const std::string text = std::move(buffer).str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // A moved-from string stream is valid; giving it a new, empty text makes it reusable.
    buffer.str(std::string());  // NOLINT(bugprone-use-after-move)
}

class CliRun {
public:
    CliRun(const Options& options, std::ostream& out, std::ostream& err)
        : options(options), out(out), err(err), silent(nullptr), streams{options.verbose ? err : silent, err} {}

    ExitCode run() {
        if (options.command == "lex") {
            return lex();
        }
        if (!load()) {
            return ExitCode::failure;
        }
        if (options.command == "show") {
            instance.printInstance(buffer);
            deliver(buffer, out);
            return ExitCode::done;
        }
        if (options.command == "chains") {
            std::vector<EventChain> eventIdChains;
            buildEventChains(instance, eventIdChains);
            printEventChains(instance, eventIdChains, buffer);
            endLine(buffer);
            deliver(buffer, out);
            return ExitCode::done;
        }
        if (options.command == "simulate") {
            return simulate();
        }
        return plan();
    }

private:
    bool load() {
        if (!instance.readInstance(options.fileName.c_str(), streams)) {
            err << "tempora-cli: cannot read " << options.fileName << '\n';
            err.flush();
            return false;
        }
        return true;
    }

    ExitCode lex() {
        std::vector<std::string> linesOfDescription;
        if (!instance.readDescriptionFile(options.fileName.c_str(), linesOfDescription, streams)) {
            err << "tempora-cli: cannot read " << options.fileName << '\n';
            err.flush();
            return ExitCode::failure;
        }
        LexScanner scanner;
        std::vector<TokenVector> tokenVectors;
        std::vector<CategoryVector> categoryVectors;
        scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors, err);
        scanner.printLexicalInfo(tokenVectors, categoryVectors, buffer);
        deliver(buffer, out);
        return ExitCode::done;
    }

    ExitCode simulate() {
        const int scale = static_cast<int>(options.scale.value_or(10));
        const long long runs = options.runs.value_or(1);
        RandomSource random(static_cast<std::uint32_t>(options.seed.value_or(1)));
        long long accomplished = 0;
        bool someNotRun = false;
        for (long long k = 0; k < runs; ++k) {
            SimulationOutcome outcome;
            if (options.summary) {
                outcome = simulateQuietly(instance, scale, random);
            } else {
                outcome = runSimulation(instance, scale, buffer, random);
                deliver(buffer, out);
            }
            accomplished += outcome == SimulationOutcome::GOAL_ACCOMPLISHED ? 1 : 0;
            someNotRun = someNotRun || outcome == SimulationOutcome::NOT_RUN;
        }
        if (options.summary) {
            writeSummary(accomplished, runs);
        }
        return someNotRun ? ExitCode::failure : ExitCode::done;
    }

    // The share of runs that reached the goal, with its 95% Wilson score interval.
    void writeSummary(long long accomplished, long long runs) {
        const double p = static_cast<double>(accomplished) / static_cast<double>(runs);
        const ProportionInterval interval =
            wilsonInterval(static_cast<std::uint64_t>(accomplished), static_cast<std::uint64_t>(runs), Z_95);
        out << "Goal accomplished in " << accomplished << " of " << runs << " simulations\n";
        out << "Estimated probability " << p << ", 95% confidence interval [" << interval.low << ", " << interval.high
            << "] (Wilson)\n";
        out.flush();
    }

    ExitCode plan() {
        Solution result;
        std::ostringstream searchMessages;
        search(instance, result, searchMessages);
        deliver(searchMessages, err);
        if (result.instance == nullptr) {
            // The search refused the instance (inconsistent intervals): the lines that say so
            // and its verdict went to the diagnostics.
            return ExitCode::failure;
        }
        printSolution(result, buffer);
        deliver(buffer, out);

        std::optional<std::string> target = options.outputFile;
        if (options.write) {
            target = solutionFilePath();
        }
        if (target) {
            std::ostringstream complaint;
            const bool written = writeSolution(result, std::filesystem::path(*target), complaint);
            deliver(complaint, err);
            if (!written) {
                return ExitCode::failure;
            }
        }
        return result.solutionFound ? ExitCode::done : ExitCode::noSolution;
    }

    // The derived solution file name of the instance file's base name, in its folder.
    std::string solutionFilePath() const {
        const std::filesystem::path instancePath(options.fileName);
        return (instancePath.parent_path() / solutionFileName(instancePath.filename().string())).string();
    }

    const Options& options;
    std::ostream& out;
    std::ostream& err;
    std::ostream silent;
    LoadStreams streams;
    std::ostringstream buffer;
    TemporalInstance instance;
};

}  // namespace

ExitCode runCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.command == "check") {
        return runCheck(options.check, out, err);
    }
    CliRun run(options, out, err);
    return run.run();
}

}  // namespace tempora::cli
