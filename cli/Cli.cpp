#include "driver/Cli.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instance/TemporalInstance.h"
#include "lexer/LexScanner.h"
#include "simulation/Solver.h"

namespace tempora {

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_NO_SOLUTION = 1;
constexpr int EXIT_FAILURE_OR_USAGE = 2;

constexpr const char* USAGE =
    "Usage: tempora-cli COMMAND [OPTIONS] FILE\n"
    "\n"
    "Commands:\n"
    "  show FILE                 print the instance report\n"
    "  lex FILE                  print the lexical report of the file's lines\n"
    "  chains FILE               print the event chains\n"
    "  simulate FILE [--scale N] [--runs K] [--seed S] [--summary]\n"
    "                            run K random simulations (defaults: scale 10, runs 1, seed 1);\n"
    "                            --summary prints only how often the goal was accomplished\n"
    "  plan FILE [--write | --output F]\n"
    "                            search for a plan and print the solution; --write also writes\n"
    "                            it beside FILE under the derived solution file name, --output F\n"
    "                            writes it to F\n"
    "\n"
    "Options:\n"
    "  --verbose                 echo the lines read on standard error\n"
    "  --help                    print this help\n"
    "  --version                 print the version\n"
    "\n"
    "Exit codes: 0 done (plan: solution found), 1 plan found no solution,\n"
    "2 usage error, unreadable file, refused instance or unwritable output.\n";

struct Options {
    std::string command;
    std::string fileName;
    bool verbose = false;
    bool summary = false;
    bool write = false;
    std::optional<std::string> outputFile;
    std::optional<long long> scale;
    std::optional<long long> runs;
    std::optional<long long> seed;
};

// Reads a whole decimal number in [low, high]; nothing else may follow.
std::optional<long long> parseNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Writes a report's text to the real output in one piece: reports flush at every line end,
// which costs nothing on a string stream.
void deliver(std::ostringstream& buffer, std::ostream& out) {
    const std::string text = std::move(buffer).str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    buffer.str(std::string());
}

class CommandLine {
public:
    CommandLine(std::ostream& err) : err(err) {}

    // Returns the exit code to end with at once, or nothing when the options are good.
    std::optional<int> parse(int argc, const char* const* argv, std::ostream& out, Options& options) {
        std::vector<std::string_view> args;
        for (int i = 1; i < argc; ++i) {
            args.emplace_back(argv[i] == nullptr ? "" : argv[i]);
        }
        for (std::string_view arg : args) {
            if (arg == "--help" || arg == "-h") {
                out << USAGE;
                out.flush();
                return EXIT_DONE;
            }
            if (arg == "--version") {
                out << "tempora-cli " << TEMPORA_VERSION << '\n';
                out.flush();
                return EXIT_DONE;
            }
        }
        if (args.empty()) {
            return usageError("no command given");
        }
        options.command = std::string(args[0]);
        static const std::string_view COMMANDS[] = {"show", "lex", "chains", "simulate", "plan"};
        bool known = false;
        for (std::string_view c : COMMANDS) {
            known = known || options.command == c;
        }
        if (!known) {
            return usageError("unknown command '" + options.command + "'");
        }
        const bool isSimulate = options.command == "simulate";
        const bool isPlan = options.command == "plan";
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string_view arg = args[i];
            auto value = [&](std::string_view name) -> std::optional<std::string_view> {
                if (i + 1 >= args.size()) {
                    usageError(std::string(name) + " needs a value");
                    return std::nullopt;
                }
                return args[++i];
            };
            if (arg == "--verbose") {
                options.verbose = true;
            } else if (isSimulate && (arg == "--scale" || arg == "--runs" || arg == "--seed")) {
                auto text = value(arg);
                if (!text) {
                    return EXIT_FAILURE_OR_USAGE;
                }
                if (arg == "--scale") {
                    options.scale = parseNumber(*text, 1, 32768);
                    if (!options.scale) {
                        return usageError("--scale takes a whole number from 1 to 32768");
                    }
                } else if (arg == "--runs") {
                    options.runs = parseNumber(*text, 1, 1000000000);
                    if (!options.runs) {
                        return usageError("--runs takes a whole number from 1 to 1000000000");
                    }
                } else {
                    options.seed = parseNumber(*text, 0, 4294967295LL);
                    if (!options.seed) {
                        return usageError("--seed takes a whole number from 0 to 4294967295");
                    }
                }
            } else if (isSimulate && arg == "--summary") {
                options.summary = true;
            } else if (isPlan && arg == "--write") {
                options.write = true;
            } else if (isPlan && arg == "--output") {
                auto text = value(arg);
                if (!text) {
                    return EXIT_FAILURE_OR_USAGE;
                }
                options.outputFile = std::string(*text);
            } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
                return usageError("unknown option '" + std::string(arg) + "' for " + options.command);
            } else if (!options.fileName.empty()) {
                return usageError("more than one FILE given");
            } else {
                options.fileName = std::string(arg);
            }
        }
        if (options.fileName.empty()) {
            return usageError(options.command + " needs a FILE");
        }
        if (options.write && options.outputFile) {
            return usageError("--write and --output exclude each other");
        }
        return std::nullopt;
    }

    int usageError(const std::string& what) {
        err << "tempora-cli: " << what << " (see tempora-cli --help)\n";
        err.flush();
        return EXIT_FAILURE_OR_USAGE;
    }

private:
    std::ostream& err;
};

class CliRun {
public:
    CliRun(const Options& options, std::ostream& out, std::ostream& err)
        : options(options), out(out), err(err), silent(nullptr), streams{options.verbose ? err : silent, err} {}

    int run() {
        if (options.command == "lex") {
            return lex();
        }
        if (!load()) {
            return EXIT_FAILURE_OR_USAGE;
        }
        if (options.command == "show") {
            instance.printInstance(buffer);
            deliver(buffer, out);
            return EXIT_DONE;
        }
        if (options.command == "chains") {
            std::vector<EventChain> eventIdChains;
            solver.buildEventChains(instance, eventIdChains);
            solver.printEventChains(instance, eventIdChains, buffer);
            endLine(buffer);
            deliver(buffer, out);
            return EXIT_DONE;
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

    int lex() {
        std::vector<std::string> linesOfDescription;
        if (!instance.readDescriptionFile(options.fileName.c_str(), linesOfDescription, streams)) {
            err << "tempora-cli: cannot read " << options.fileName << '\n';
            err.flush();
            return EXIT_FAILURE_OR_USAGE;
        }
        LexScanner scanner;
        std::vector<TokenVector> tokenVectors;
        std::vector<CategoryVector> categoryVectors;
        scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors, err);
        scanner.printLexicalInfo(tokenVectors, categoryVectors, buffer);
        deliver(buffer, out);
        return EXIT_DONE;
    }

    int simulate() {
        const int scale = static_cast<int>(options.scale.value_or(10));
        const long long runs = options.runs.value_or(1);
        RandomSource random(static_cast<std::uint32_t>(options.seed.value_or(1)));
        long long accomplished = 0;
        bool someNotRun = false;
        for (long long k = 0; k < runs; ++k) {
            SimulationOutcome outcome;
            if (options.summary) {
                outcome = solver.simulateQuietly(instance, scale, random);
            } else {
                outcome = solver.runSimulation(instance, scale, buffer, random);
                deliver(buffer, out);
            }
            accomplished += outcome == SimulationOutcome::GOAL_ACCOMPLISHED ? 1 : 0;
            someNotRun = someNotRun || outcome == SimulationOutcome::NOT_RUN;
        }
        if (options.summary) {
            writeSummary(accomplished, runs);
        }
        return someNotRun ? EXIT_FAILURE_OR_USAGE : EXIT_DONE;
    }

    // The share of runs that reached the goal, with its 95% Wilson score interval.
    void writeSummary(long long accomplished, long long runs) {
        const double n = static_cast<double>(runs);
        const double p = static_cast<double>(accomplished) / n;
        const double z = 1.959963984540054;
        const double z2 = z * z;
        const double denominator = 1.0 + z2 / n;
        const double centre = (p + z2 / (2.0 * n)) / denominator;
        const double halfWidth = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
        const double low = std::max(0.0, centre - halfWidth);
        const double high = std::min(1.0, centre + halfWidth);
        out << "Goal accomplished in " << accomplished << " of " << runs << " simulations\n";
        out << "Estimated probability " << p << ", 95% confidence interval [" << low << ", " << high
            << "] (Wilson)\n";
        out.flush();
    }

    int plan() {
        Solution result;
        std::ostringstream searchMessages;
        solver.search(instance, result, searchMessages);
        deliver(searchMessages, err);
        if (result.instance == nullptr) {
            // The search refused the instance (inconsistent intervals): the lines that say so
            // and its verdict went to the diagnostics.
            return EXIT_FAILURE_OR_USAGE;
        }
        solver.printSolution(result, buffer);
        deliver(buffer, out);

        std::optional<std::string> target = options.outputFile;
        if (options.write) {
            target = solutionFilePath();
        }
        if (target) {
            std::ostringstream complaint;
            const bool written = solver.writeSolution(result, target->c_str(), complaint);
            deliver(complaint, err);
            if (!written) {
                return EXIT_FAILURE_OR_USAGE;
            }
        }
        return result.solutionFound ? EXIT_DONE : EXIT_NO_SOLUTION;
    }

    // The derived solution file name of the instance file's base name, in its folder.
    std::string solutionFilePath() const {
        const std::filesystem::path instancePath(options.fileName);
        const std::string baseName = instancePath.filename().string();
        std::vector<char> name(baseName.size() * 10 + 16, '\0');
        makeSolutionFileName(name.data(), name.size(), baseName.c_str(), static_cast<int>(baseName.size()));
        return (instancePath.parent_path() / std::string(name.data())).string();
    }

    const Options& options;
    std::ostream& out;
    std::ostream& err;
    std::ostream silent;
    LoadStreams streams;
    std::ostringstream buffer;
    TemporalInstance instance;
    Solver solver;
};

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    CommandLine commandLine(err);
    if (std::optional<int> exitCode = commandLine.parse(argc, argv, out, options)) {
        return *exitCode;
    }
    CliRun run(options, out, err);
    const int exitCode = run.run();
    if (!out) {
        // A report that did not reach its reader is no success (a full disk, a closed pipe).
        err << "tempora-cli: cannot write the output\n";
        err.flush();
        return EXIT_FAILURE_OR_USAGE;
    }
    return exitCode;
}

}  // namespace tempora
