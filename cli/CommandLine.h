#pragma once

// The command line of tempora-cli: the options every command takes, the parser's set-up and
// its errors. Each command adds its own subcommand options (commands/); this part parses the
// words, prints help and version, and turns every error of the parser into one line on
// standard error with exit code 2.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ExitCode.h"
#include "tempora/util/Diagnostic.h"

namespace CLI {
class App;
}

namespace tempora::cli {

// The program's name, as the help and every message give it.
inline constexpr const char* PROGRAM = "tempora-cli";

// What the report looks like on standard output.
enum class Format {
    text,  // the layout of the library's reports
    json,  // JSON documents, one a line (docs/json.md)
    csv,   // simulate --curve: the curve's points
};

// The options every command takes, before the command or after it.
struct CommonOptions {
    bool verbose = false;  // echo the lines read on standard error
    Format format = Format::text;
};

// What a command's run gets besides its own options.
struct CommandContext {
    const char* command;  // the command's name, as the help names it
    CommonOptions common;
    std::ostream& out;           // the report
    std::ostream& err;           // every message
    bool errIsTerminal = false;  // a person watches standard error: progress may go there
    // The findings of the description loaded, which its JSON documents count.
    FindingCounts findings;
    // Set once the user asked the program to stop (Ctrl-C): the stop of long work.
    const std::atomic<bool>* stop = nullptr;

    bool json() const { return common.format == Format::json; }
    // This context for the work on a description whose load found `counts`.
    CommandContext describing(const FindingCounts& counts) const {
        CommandContext context = *this;
        context.findings = counts;
        return context;
    }
};

// The formats --format accepts after a command.
enum class Formats { text_or_json, text_json_or_csv };

// One command as the parser sees it: its name, what --format takes after it, and the set-up
// that gives the subcommand its description, its files and its own options.
struct CommandSetUp {
    const char* name;
    Formats formats;
    std::function<void(CLI::App& command)> addOptions;
};

// What the command line asks for: the command to run (its index among the set-ups), or an exit
// code to end with at once, after help or the version on `out` or a usage error on `err`.
struct ParsedCommandLine {
    std::optional<std::size_t> command;
    ExitCode exitCode = ExitCode::done;
};

// Parses the words after the program's name. Never throws: every error of the parser is
// reported here.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<CommandSetUp>& commands,
                                   CommonOptions& common, std::ostream& out, std::ostream& err);

// "tempora-cli: WHAT (see tempora-cli COMMAND --help)" on `err`, the program's help when
// `command` is empty; returns the exit code of a usage error.
ExitCode usageError(std::ostream& err, std::string_view command, const std::string& what);

// The usage error of a command, pointing to its help.
ExitCode usageError(const CommandContext& context, const std::string& what);

// The description file that most commands read, as their one positional argument FILE.
void addFileArgument(CLI::App& command, std::string& fileName);

}  // namespace tempora::cli
