#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <string>
#include <vector>

#include "Usage.h"
#include "tempora/Version.h"
#include "tempora/util/EditDistance.h"

namespace tempora::cli {

namespace {

// --format takes text or json; where a command also writes points, csv.
CLI::Validator formatName(Formats formats) {
    const bool withCsv = formats == Formats::text_json_or_csv;
    return CLI::Validator(
        [withCsv](std::string& text) -> std::string {
            if (text == "text" || text == "json" || (withCsv && text == "csv")) {
                return std::string();
            }
            return (withCsv ? "takes text, json or csv, not '" : "takes text or json, not '") + text + "'";
        },
        "");
}

Format formatNamed(const std::string& text) {
    return text == "json" ? Format::json : (text == "csv" ? Format::csv : Format::text);
}

// "; did you mean X?" for the nearest candidate within two edits, else nothing.
std::string suggestion(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string* best = nullptr;
    std::size_t bestDistance = 3;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate);
        if (distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return best == nullptr ? std::string() : "; did you mean " + *best + "?";
}

// An option word without the value that "--name=value" attaches to it.
std::string optionName(const std::string& word) { return word.substr(0, word.find('=')); }

// CLI11's count errors of an option, which name it before the colon: "--scale: 1 required N
// missing" (no value), "--confidence: At Most 1 required but received 2" (a single-valued
// option given more than once).
std::string mismatchMessage(const std::string& what) {
    const std::string name = what.substr(0, what.find(':'));
    const std::string_view received = " but received ";
    const std::size_t at = what.find(received);
    if (what.find(": At Most ") == std::string::npos || at == std::string::npos) {
        return name + " needs a value";
    }
    const std::string times = what.substr(at + received.size());
    return name + " was given " + (times == "2" ? std::string("twice") : times + " times") + ": give it once";
}

// The long option names of a command (or of the program), each with its dashes.
std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// The positional arguments of a command as a missing one is named: "a FILE", "an INSTANCE and
// a PLAN".
std::string neededArguments(const CLI::App& command) {
    std::string needed;
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) {
            continue;
        }
        const std::string name = option->get_name();
        const bool vowel = !name.empty() && std::string_view("AEIOU").find(name[0]) != std::string_view::npos;
        needed += (needed.empty() ? "" : " and ") + std::string(vowel ? "an " : "a ") + name;
    }
    return needed;
}

// The parser of the whole command line. The options every command takes are added to the
// program (so that they may come before the command) and to each command (so that they may
// come after it and show in its help).
class CommandLine {
public:
    CommandLine(const std::vector<CommandSetUp>& setUps, CommonOptions& common)
        : common(common), app(PROGRAM_DESCRIPTION, PROGRAM) {
        // The formatter is shared with every command added after this.
        app.get_formatter()->label("SUBCOMMAND", "COMMAND");
        app.get_formatter()->column_width(24);
        addHelpAndVersion(app);
        app.require_subcommand(1, 1);
        addCommonOptions(app, Formats::text_or_json);
        for (const CommandSetUp& setUp : setUps) {
            CLI::App* command = app.add_subcommand(setUp.name, "");
            command->group("Commands");
            setUp.addOptions(*command);
            // After the command's own options, so that its help lists them first.
            addHelpAndVersion(*command);
            addCommonOptions(*command, setUp.formats);
            commands.push_back(command);
        }
    }

    ParsedCommandLine parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
        // The parser reads the words from the last to the first, as a stack.
        std::vector<std::string> words;
        for (int i = argc - 1; i > 0; --i) {
            words.emplace_back(argv[i] == nullptr ? "" : argv[i]);
        }
        if (const std::optional<ExitCode> early = parseWords(words, out, err)) {
            return ParsedCommandLine{std::nullopt, *early};
        }
        common.format = formatNamed(formatText);
        for (std::size_t k = 0; k < commands.size(); ++k) {
            if (commands[k]->parsed()) {
                return ParsedCommandLine{k, ExitCode::done};
            }
        }
        return ParsedCommandLine{std::nullopt, usageError(err, "", "no command given")};
    }

private:
    void addHelpAndVersion(CLI::App& command) {
        command.set_help_flag("-h,--help", "print this help and exit");
        command.set_version_flag("--version", std::string(PROGRAM) + " " + TEMPORA_VERSION,
                                 "print the version and exit");
        command.footer(EXIT_CODES);
    }

    void addCommonOptions(CLI::App& command, Formats formats) {
        command.add_flag("--verbose", common.verbose, "echo the lines read on standard error");
        command.add_option("--format", formatText, "the layout of the report on standard output")
            ->check(formatName(formats))
            ->type_name(formats == Formats::text_json_or_csv ? "text|json|csv" : "text|json");
    }

    // Nothing when the words name a command with good options; otherwise the exit code, once
    // the help, the version or the usage error is printed.
    std::optional<ExitCode> parseWords(std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
        try {
            app.parse(words);
        } catch (const CLI::CallForHelp&) {
            return printed(out, helpOf(app));
        } catch (const CLI::CallForAllHelp&) {
            return printed(out, helpOf(app));
        } catch (const CLI::CallForVersion& version) {
            return printed(out, std::string(version.what()) + "\n");
        } catch (const CLI::ExtrasError&) {
            return commandUsageError(err, extrasMessage());
        } catch (const CLI::RequiredError&) {
            // A missing command may stem from a word that named none.
            const CLI::App* command = parsedCommand();
            if (command == nullptr) {
                return commandUsageError(err,
                                         app.remaining().empty() ? std::string("no command given") : extrasMessage());
            }
            return commandUsageError(err, command->get_name() + " needs " + neededArguments(*command));
        } catch (const CLI::ArgumentMismatch& mismatch) {
            return commandUsageError(err, mismatchMessage(mismatch.what()));
        } catch (const CLI::ParseError& error) {
            return commandUsageError(err, error.what());
        } catch (const std::exception& error) {
            return commandUsageError(err, error.what());
        }
        return std::nullopt;
    }

    static ExitCode printed(std::ostream& out, const std::string& text) {
        out << text;
        out.flush();
        return ExitCode::done;
    }

    const CLI::App* parsedCommand() const {
        for (const CLI::App* command : commands) {
            if (command->parsed()) {
                return command;
            }
        }
        return nullptr;
    }

    // The help of the command that was named, or of the program.
    std::string helpOf(const CLI::App& program) const {
        const CLI::App* command = parsedCommand();
        return command == nullptr ? program.help() : command->help(PROGRAM);
    }

    // Words nobody took: an unknown command, an unknown option or a second file. The words
    // the program itself did not take come first: they stood before the command.
    std::string extrasMessage() const {
        const CLI::App* command = parsedCommand();
        const std::vector<std::string> before = app.remaining();
        if (command == nullptr || !before.empty()) {
            const std::string word = before.empty() ? std::string() : before.front();
            if (word.size() > 1 && word[0] == '-') {
                return "unknown option '" + word + "'" + suggestion(optionName(word), optionNames(app));
            }
            std::vector<std::string> names;
            for (const CLI::App* c : commands) {
                names.push_back(c->get_name());
            }
            return "unknown command '" + word + "'" + suggestion(word, names);
        }
        const std::vector<std::string> after = command->remaining();
        const std::string word = after.empty() ? std::string() : after.front();
        if (word.size() > 1 && word[0] == '-') {
            return "unknown option '" + word + "' for " + command->get_name() +
                   suggestion(optionName(word), optionNames(*command));
        }
        return "more than one FILE given";
    }

    // The usage error, pointing to the help of the command named, if any.
    ExitCode commandUsageError(std::ostream& err, const std::string& what) const {
        const CLI::App* command = parsedCommand();
        return usageError(err, command == nullptr ? std::string() : command->get_name(), what);
    }

    CommonOptions& common;
    CLI::App app;
    std::vector<CLI::App*> commands;
    std::string formatText = "text";
};

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<CommandSetUp>& commands,
                                   CommonOptions& common, std::ostream& out, std::ostream& err) {
    try {
        CommandLine commandLine(commands, common);
        return commandLine.parse(argc, argv, out, err);
    } catch (const std::exception& error) {
        // Setting up the parser cannot fail short of running out of memory; say so if it does.
        err << PROGRAM << ": " << error.what() << '\n';
        err.flush();
        return ParsedCommandLine{std::nullopt, ExitCode::failure};
    }
}

ExitCode usageError(std::ostream& err, std::string_view command, const std::string& what) {
    err << PROGRAM << ": " << what << " (see " << PROGRAM << (command.empty() ? "" : " ") << command << " --help)\n";
    err.flush();
    return ExitCode::failure;
}

ExitCode usageError(const CommandContext& context, const std::string& what) {
    return usageError(context.err, context.command, what);
}

void addFileArgument(CLI::App& command, std::string& fileName) {
    command.add_option("FILE", fileName, "the description file")->required()->type_name("");
}

}  // namespace tempora::cli
