#include "Options.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "Usage.h"
#include "tempora/Version.h"

namespace tempora::cli {

namespace {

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

class CommandLine {
public:
    explicit CommandLine(std::ostream& err) : err(err) {}

    // Returns the exit code to end with at once, or nothing when the options are good.
    std::optional<ExitCode> parse(int argc, const char* const* argv, std::ostream& out, Options& options) {
        std::vector<std::string_view> args;
        for (int i = 1; i < argc; ++i) {
            args.emplace_back(argv[i] == nullptr ? "" : argv[i]);
        }
        for (std::string_view arg : args) {
            if (arg == "--help" || arg == "-h") {
                writeUsage(out);
                return ExitCode::done;
            }
            if (arg == "--version") {
                out << "tempora-cli " << TEMPORA_VERSION << '\n';
                out.flush();
                return ExitCode::done;
            }
        }
        if (args.empty()) {
            return usageError("no command given");
        }
        options.command = std::string(args[0]);
        if (options.command == "check") {
            const std::vector<std::string_view> rest(args.begin() + 1, args.end());
            if (const std::optional<std::string> error = parseCheckArguments(rest, options.check)) {
                return usageError(*error);
            }
            return std::nullopt;
        }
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
                    return ExitCode::failure;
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
                    return ExitCode::failure;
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

    ExitCode usageError(const std::string& what) {
        err << "tempora-cli: " << what << " (see tempora-cli --help)\n";
        err.flush();
        return ExitCode::failure;
    }

private:
    std::ostream& err;
};

}  // namespace

std::optional<ExitCode> parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     Options& options) {
    CommandLine commandLine(err);
    return commandLine.parse(argc, argv, out, options);
}

}  // namespace tempora::cli
