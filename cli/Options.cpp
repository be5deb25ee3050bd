/*
 * Turns the argument vector into the caller's Options record, or into an exit code and a message
 * when the program should end at once. parseOptions builds a CommandLine, whose constructor
 * declares the commands and binds each option to a field of that record, so the parser fills the
 * fields itself. CommandLine::parse then runs the parser, translates its exceptions into help,
 * version or usage text, and afterwards settles what depends on several options together. The
 * validators at the top run on the raw text of a value before it is converted. The format and the
 * interval method pass through text members first and become enum values only after a successful
 * parse.
 */
#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include "Usage.h"
#include "tempora/Version.h"

namespace tempora::cli {

namespace {

const char* const PROGRAM = "tempora-cli";

// Reads a whole decimal number in [low, high]; an optional '+' may lead, nothing may follow.
std::optional<long long> parseNumber(std::string_view text, long long low, long long high) {
    // std::from_chars does not accept a leading '+', so it is stepped over by hand before the
    // conversion.
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    auto [end, error] = std::from_chars(first, last, value);
    // The error code catches text without digits and numbers too large for long long, while end !=
    // last catches trailing characters. With the range 1 to 32768, "+010" gives 10, "12x" stops at
    // the 'x' and is refused, "0x10" stops after the 0 and is refused, and "40000" fails the upper
    // bound.
    if (error != std::errc() || end != last || first == last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Accepts what parseNumber accepts and hands the number on in plain decimal: the parser's
// own conversion would read "010" as octal and "0x10" as hexadecimal.
CLI::Validator wholeNumber(long long low, long long high) {
    // The lambda below takes its own copy of this text, because it runs during parsing, long after
    // this function has returned.
    const std::string range = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            const std::optional<long long> value = parseNumber(text, low, high);
            if (!value) {
                return "takes " + range + ", not '" + text + "'";
            }
            // The rewritten text reaches the conversion only when the validator is attached with
            // transform(); check() works on a copy. That is why the integer options here use
            // transform. "+010" is handed on as "10".
            text = std::to_string(*value);
            // An empty string tells the parser that the value is accepted; other text becomes the
            // error message.
            return std::string();
        },
        "");
}

// Reads a decimal number (no hexadecimal, no infinity); between low and high, each end
// included or not.
std::optional<double> parseReal(std::string_view text, double low, double high, bool lowIncluded, bool highIncluded) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    // The general format takes both "0.05" and "5e-2". A hexadecimal "0x1p3" stops at the 'x' and
    // is refused below because text remains.
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", so finiteness needs its own test. A NaN would
    // otherwise slip through the range test below, since its comparisons with the bounds are all
    // false.
    if (error != std::errc() || end != last || first == last || !std::isfinite(value)) {
        return std::nullopt;
    }
    // An end counts as outside unless its flag includes it. For 0 to 1 with both ends excluded,
    // "0" and "1" are refused and "0.5" passes.
    if (value < low || (value == low && !lowIncluded) || value > high || (value == high && !highIncluded)) {
        return std::nullopt;
    }
    return value;
}

// A number strictly between low and high; the parser reads the text after the check.
CLI::Validator realBetween(double low, double high, const std::string& range) {
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            // Only the verdict is used here. The value is dropped and the text stays as it was, so
            // check() is enough for these options.
            if (!parseReal(text, low, high, false, false)) {
                return "takes " + range + ", not '" + text + "'";
            }
            return std::string();
        },
        "");
}

// Any finite decimal number.
CLI::Validator anyReal() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // With both ends included, the whole finite range passes. A number such as "1e999" is
            // refused earlier, by the out-of-range error of from_chars.
            const double huge = std::numeric_limits<double>::max();
            if (!parseReal(text, -huge, huge, true, true)) {
                return "takes a decimal number, not '" + text + "'";
            }
            return std::string();
        },
        "");
}

// Checks the name only. The text is kept in intervalText, and parse looks it up again to store the
// method itself.
CLI::Validator intervalName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return intervalMethodFromName(text) ? std::string()
                                                : "takes wilson, clopper-pearson or agresti-coull, not '" + text + "'";
        },
        "");
}

// simulate also takes csv, for the points of --curve.
CLI::Validator formatName(bool withCsv) {
    return CLI::Validator(
        [withCsv](std::string& text) -> std::string {
            // The flag decides both what is accepted and what the message lists, so a new format
            // has to be added in both places.
            if (text == "text" || text == "json" || (withCsv && text == "csv")) {
                return std::string();
            }
            return (withCsv ? "takes text, json or csv, not '" : "takes text or json, not '") + text + "'";
        },
        "");
}

// The number of single-character edits that turn one word into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Computes the Levenshtein distance with one row of the table instead of all of them. Before
    // round i, row[j] holds the distance between the first i-1 characters of a and the first j of
    // b; the starting row is the cost of inserting j characters into an empty word.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous round's value one column to the left, which the loop is about to
        // overwrite.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are dropping a[i-1], inserting b[j-1], and keeping or replacing a
            // character. For "ab" against "b", the row goes from 0 1 to 1 1 and then to 2 1, so
            // the distance is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "; did you mean X?" for the nearest candidate within two edits, else nothing.
std::string suggestion(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string* best = nullptr;
    // Starting at 3 with a strict comparison admits distances up to 2 and keeps the first
    // candidate on a tie. "shwo" is two replacements from "show" and gets a suggestion; an empty
    // word gets none, as the shortest command name has three letters.
    std::size_t bestDistance = 3;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate);
        if (distance < bestDistance) {
            // Points into the caller's vector, which outlives the loop; the name is copied into
            // the returned text.
            best = &candidate;
            bestDistance = distance;
        }
    }
    return best == nullptr ? std::string() : "; did you mean " + *best + "?";
}

// An option word without the value that "--name=value" attaches to it.
std::string optionName(const std::string& word) { return word.substr(0, word.find('=')); }

// The long option names of a command (or of the program), each with its dashes.
std::vector<std::string> optionNames(const CLI::App& app) {
    // The parser stores long names without dashes, so they are put back to compare with the word
    // as typed. Short names such as -o are not offered as suggestions.
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// The parser of the whole command line. Every command is one function that adds its
// subcommand and its own options; the options every command takes are added by
// addCommonOptions, to the program (so that they may come before the command) and to each
// command (so that they may come after it and show in its help).
class CommandLine {
public:
    // The parser keeps references to fields of the caller's record and to members of this object,
    // so both must stay in place until parse has finished.
    explicit CommandLine(Options& options) : options(options), app(PROGRAM_DESCRIPTION, PROGRAM) {
        // The formatter is shared with every command added after this.
        app.get_formatter()->label("SUBCOMMAND", "COMMAND");
        app.get_formatter()->column_width(24);
        app.set_help_flag("-h,--help", "print this help and exit");
        app.set_version_flag("--version", std::string(PROGRAM) + " " + TEMPORA_VERSION, "print the version and exit");
        app.footer(EXIT_CODES);
        // Exactly one command is required. parse relies on this when it uses the parsed command
        // without a null test after success.
        app.require_subcommand(1, 1);
        addCommonOptions(app);
        // The braced list is evaluated from left to right, so this order is also the order of
        // `commands`, and it decides which name wins when two are equally close to a mistyped
        // word.
        for (CLI::App* command :
             {addShow(), addLex(), addChains(), addSimulate(), addPlan(), addTimeline(), addCheck(), addValidate()}) {
            command->set_help_flag("-h,--help", "print this help and exit");
            command->set_version_flag("--version", std::string(PROGRAM) + " " + TEMPORA_VERSION,
                                      "print the version and exit");
            command->footer(EXIT_CODES);
            // Binds the same fields as the program's own copies, so --verbose has the same effect
            // before or after the command.
            addCommonOptions(*command);
            commands.push_back(command);
        }
    }

    std::optional<ExitCode> parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
        // The parser reads the words from the last to the first, as a stack.
        std::vector<std::string> words;
        // Stops before argv[0], the program's name. "plan f.txt --timed" becomes "--timed",
        // "f.txt", "plan". Without arguments the list stays empty and the missing command is
        // reported below.
        for (int i = argc - 1; i > 0; --i) {
            words.emplace_back(argv[i] == nullptr ? "" : argv[i]);
        }
        // The handlers run from the specific to the general: help, version, extras, required and
        // mismatch errors all derive from CLI::ParseError, so its handler has to come after them.
        // Rejected values and excluded pairs of options end up there with the parser's own text.
        try {
            app.parse(words);
        } catch (const CLI::CallForHelp&) {
            out << helpOf(app);
            out.flush();
            return ExitCode::done;
        } catch (const CLI::CallForAllHelp&) {
            out << helpOf(app);
            out.flush();
            return ExitCode::done;
        } catch (const CLI::CallForVersion& version) {
            out << version.what() << '\n';
            out.flush();
            return ExitCode::done;
        } catch (const CLI::ExtrasError&) {
            return usageError(err, extrasMessage());
        } catch (const CLI::RequiredError&) {
            // A missing command may stem from a word that named none.
            const CLI::App* command = parsedCommand();
            // With "shwo f.txt" no command was parsed and both words remain, so the message names
            // "shwo" as unknown and suggests "show". Only when nothing remains is the command
            // truly absent.
            if (command == nullptr) {
                return usageError(err, app.remaining().empty() ? std::string("no command given") : extrasMessage());
            }
            // validate has two required positionals, while the other commands have just FILE, so
            // the missing piece can be told from the command's name.
            if (command->get_name() == "validate") {
                return usageError(err, "validate needs an INSTANCE and a PLAN");
            }
            return usageError(err, command->get_name() + " needs a FILE");
        } catch (const CLI::ArgumentMismatch& mismatch) {
            // "--scale: 1 required N missing": the option is named before the colon.
            const std::string what = mismatch.what();
            // If the text had no colon, find would return npos and substr would keep the whole
            // message.
            return usageError(err, what.substr(0, what.find(':')) + " needs a value");
        } catch (const CLI::ParseError& error) {
            return usageError(err, error.what());
        } catch (const std::exception& error) {
            return usageError(err, error.what());
        }
        // Not null here, since the parser has accepted exactly one command.
        const CLI::App* command = parsedCommand();
        options.command = command->get_name();
        // The text has passed formatName or is still the default, so whatever is neither json nor
        // csv means text.
        options.format = formatText == "json" ? Format::json : (formatText == "csv" ? Format::csv : Format::text);
        // Has to follow the two assignments above, because the rules read options.command and
        // options.format.
        if (const std::optional<std::string> conflict = pictureConflict()) {
            return usageError(err, *conflict);
        }
        // check works from its own CheckOptions, so the common options are copied over to it.
        if (options.command == "check") {
            options.check.verbose = options.verbose;
            options.check.format =
                options.format == Format::json ? CheckOptions::Format::json : CheckOptions::Format::text;
        }
        if (options.compact && options.format == Format::json) {
            return usageError(err, "--compact is a text layout and does not go with --format json");
        }
        if (options.command == "simulate") {
            // options.runs is 1 both by default and after "--runs 1". The count tells the two
            // apart, which matters because --threshold has a different default for the number of
            // runs.
            options.statistics.runsGiven = runsOption != nullptr && runsOption->count() > 0;
            // Without --interval the method already in the statistics stays.
            if (intervalText) {
                options.statistics.interval = intervalMethodFromName(*intervalText);
            }
            // Runs last, so that runsGiven and the interval method are settled before the
            // combination is judged.
            if (const std::optional<std::string> error = checkSummaryOptions(options)) {
                return usageError(err, *error);
            }
        }
        return std::nullopt;
    }

private:
    // The options of every command.
    void addCommonOptions(CLI::App& command) {
        command.add_flag("--verbose", options.verbose, "echo the lines read on standard error");
        // Only simulate's own --format accepts csv. The copy on the program, read before the
        // command, sees the program's name here and takes text or json.
        command.add_option("--format", formatText, "the layout of the report on standard output")
            ->check(formatName(command.get_name() == "simulate"))
            ->type_name("text|json");
    }

    // The options of the pictures that only go together.
    std::optional<std::string> pictureConflict() const {
        // Tested after parsing rather than with excludes(), which would add to the help of
        // --summary and --compact. When both are given along with --curve, the message names
        // --summary.
        if (options.command == "simulate" && options.curve && (options.summary || options.compact)) {
            return std::string(options.summary ? "--curve excludes --summary" : "--curve excludes --compact");
        }
        // The command name is part of the test because timeline and plan share outputFile and may
        // use it without --curve.
        if (options.command == "simulate" && !options.curve) {
            if (options.format == Format::csv) {
                return std::string("--format csv writes the points of --curve and goes only with it");
            }
            if (options.outputFile) {
                return std::string("--output writes the picture of --curve and goes only with it");
            }
        }
        return std::nullopt;
    }

    // Adds a command with one required FILE, stored in options.fileName. The empty type name keeps
    // the parser's default type label out of the help. The returned pointer is owned by `app`.
    CLI::App* addCommand(const char* name, const char* description) {
        CLI::App* command = app.add_subcommand(name, description);
        command->group("Commands");
        command->add_option("FILE", options.fileName, "the description file")->required()->type_name("");
        return command;
    }

    CLI::App* addShow() { return addCommand("show", "print the instance report"); }

    CLI::App* addLex() { return addCommand("lex", "print the lexical report of the file's lines"); }

    CLI::App* addChains() { return addCommand("chains", "print the event chains of the planner"); }

    CLI::App* addSimulate() {
        CLI::App* command = addCommand("simulate", "run random simulations and print their reports");
        command->add_option("--scale", options.scale, "slices of every event's interval, 1 to 32768 (default 10)")
            ->transform(wholeNumber(1, 32768))
            ->type_name("N");
        // The option is remembered so that parse can ask whether it was given.
        runsOption = command
                         ->add_option("--runs", options.runs,
                                      "number of runs, 1 to 1000000000 (default 1; --threshold: the most runs, "
                                      "default 10000000)")
                         ->transform(wholeNumber(1, 1000000000))
                         ->type_name("K");
        command
            ->add_option(
                "--seed", options.seed,
                "the generator's state before the first run, 0 to 4294967295 (default 1: its state at program start)")
            ->transform(wholeNumber(0, 4294967295LL))
            ->type_name("S");
        // Kept so that --compact can exclude it. The parser applies the exclusion whichever of the
        // two comes first on the command line.
        CLI::Option* summary = command->add_flag(
            "--summary", options.summary,
            "print only how often the goal was reached, with a confidence interval (default: 95%, Wilson)");
        command
            ->add_flag("--compact", options.compact, "text with only the variables in use and what each step changed")
            ->excludes(summary);
        addSummaryOptions(*command);
        // Checked after parsing, so that the help of the other two stays as it was.
        command->add_flag("--curve", options.curve,
                          "draw the probability that the goal has held by time t as SVG (--format json or csv: its "
                          "points); excludes --summary and --compact");
        command->add_option("-o,--output", options.outputFile, "write the --curve picture or points to F")
            ->type_name("F");
        return command;
    }

    CLI::App* addTimeline() {
        CLI::App* command =
            addCommand("timeline", "draw a simulation run or a plan as SVG: events on a time axis, variables below");
        // --seed and --scale describe a random run, so their options are kept for --plan and
        // --timed to exclude. Only options actually given conflict; the defaults of 1 and 10 do
        // not.
        CLI::Option* seed =
            command
                ->add_option("--seed", options.seed,
                             "the run that simulate --seed S plays, 0 to 4294967295 (default 1: its first run)")
                ->transform(wholeNumber(0, 4294967295LL))
                ->type_name("S");
        CLI::Option* scale =
            command->add_option("--scale", options.scale, "slices of every event's interval, 1 to 32768 (default 10)")
                ->transform(wholeNumber(1, 32768))
                ->type_name("N");
        // Kept in turn for --timed, so that a drawing has a single source: a random run, a plan
        // file or the timed search.
        CLI::Option* plan = command
                                ->add_option("--plan", options.timelinePlan,
                                             "draw the plan of PLANFILE (solution text or plan JSON) instead of a run")
                                ->type_name("PLANFILE")
                                ->excludes(seed)
                                ->excludes(scale);
        command->add_flag("--timed", options.timed, "draw the plan of the timed search instead of a run")
            ->excludes(seed)
            ->excludes(scale)
            ->excludes(plan);
        command->add_option("-o,--output", options.outputFile, "write the picture to F (default: standard output)")
            ->type_name("F");
        return command;
    }

    // The summary's statistics; they need --summary, which --epsilon and --threshold imply.
    void addSummaryOptions(CLI::App& command) {
        // Binds to fields inside the caller's record, not to a copy. The checks here cover one
        // value at a time; rules between these options are left to checkSummaryOptions, after
        // parsing.
        SummaryOptions& statistics = options.statistics;
        const std::string fraction = "a number between 0 and 1 (both excluded)";
        command
            .add_option("--epsilon", statistics.epsilon,
                        "summary from as many runs as estimate the probability to +-E at the confidence "
                        "(Chernoff-Hoeffding bound)")
            ->check(realBetween(0, 1, fraction))
            ->type_name("E");
        command.add_option("--confidence", statistics.confidence, "confidence of the interval (default 0.95)")
            ->check(realBetween(0, 1, fraction))
            ->type_name("C");
        command
            .add_option("--alpha", statistics.alpha,
                        "1 - confidence; with --threshold, the chance of answering below when it is at least")
            ->check(realBetween(0, 1, fraction))
            ->type_name("A");
        // Held as text until parse turns it into a method, so an absent option stays
        // distinguishable from a given one.
        command.add_option("--interval", intervalText, "wilson (default), clopper-pearson (exact) or agresti-coull")
            ->check(intervalName())
            ->type_name("METHOD");
        command
            .add_option("--threshold", statistics.threshold,
                        "decide whether the probability is at least P by a sequential test, stopping when it can "
                        "(exit code 0 yes, 1 no, 3 undecided within --runs)")
            ->check(realBetween(0, 1, fraction))
            ->type_name("P");
        // D is the half-width of a band around P, and its limit is 0.5 rather than 1: at 0.5 the
        // band would already be as wide as the whole range of probabilities.
        command
            .add_option("--indifference", statistics.indifference,
                        "--threshold: either answer is right within P +- D (default 0.01)")
            ->check(realBetween(0, 0.5, "a number between 0 and 0.5 (both excluded)"))
            ->type_name("D");
        command
            .add_option("--beta", statistics.beta,
                        "--threshold: the chance of answering at least when it is below (default: alpha)")
            ->check(realBetween(0, 1, fraction))
            ->type_name("B");
        // A time point has no fixed range, so negative values pass too; only text that is no
        // finite number is refused.
        command
            .add_option("--by", statistics.timeBound, "count a run only when the goal first holds at a time point <= T")
            ->check(anyReal())
            ->type_name("T");
        command
            .add_option("--jobs", statistics.jobs,
                        "spread the runs over N threads (0: one a core), each run with a stream of its own")
            ->transform(wholeNumber(0, 1024))
            ->type_name("N");
    }

    CLI::App* addPlan() {
        CLI::App* command = addCommand("plan", "search for a plan and print the solution");
        // Kept because --output excludes it: the solution text goes either to the derived name or
        // to F.
        CLI::Option* write = command->add_flag(
            "--write", options.write, "also write the solution text beside FILE under the derived solution file name");
        command->add_option("--output", options.outputFile, "also write the solution text to F")
            ->type_name("F")
            ->excludes(write);
        command->add_flag("--compact", options.compact,
                          "text with only the variables in use and what each step changed");
        // Without the option maxNodes stays empty, which leaves the choice of a limit to the code
        // that runs the search.
        command
            ->add_option("--max-nodes", options.maxNodes,
                         "stop after storing N search nodes (default: what half the available memory holds)")
            ->transform(wholeNumber(1, 1000000000000000LL))
            ->type_name("N");
        // --progress and --quiet contradict each other, so --quiet excludes this option. With
        // neither given, both flags stay false.
        CLI::Option* progress = command->add_flag(
            "--progress", options.progress, "report nodes, nodes per second and memory every second on standard error");
        command->add_flag("--quiet", options.quiet, "no progress report, even on a terminal")->excludes(progress);
        command->add_flag("--timed", options.timed,
                          "only plans whose time points hold, each step at its earliest (the plans validate accepts)");
        return command;
    }

    // validate reads an instance and a plan, so it has two files of its own.
    CLI::App* addValidate() {
        CLI::App* command =
            app.add_subcommand("validate", "replay a plan and report, step by step, what does not hold in it");
        command->group("Commands");
        // INSTANCE fills the same field as FILE does elsewhere, so the description is found in
        // options.fileName for validate as well.
        command->add_option("INSTANCE", options.fileName, "the description file")->required()->type_name("");
        command->add_option("PLAN", options.planFile, "the plan: what plan --write or plan --format json wrote")
            ->required()
            ->type_name("");
        return command;
    }

    // check takes any number of files, so it does without the FILE of the other commands.
    CLI::App* addCheck() {
        CLI::App* command = app.add_subcommand(
            "check", "report, as FILE:LINE:COLUMN, where the reader passed over, defaulted or dropped something");
        command->group("Commands");
        // The files go into options.check.files; options.fileName stays empty for this command.
        command->add_option("FILE", options.check.files, "the description files")->required()->type_name("...");
        command->add_flag("--werror", options.check.werror, "count warnings as errors");
        command->add_flag("--quiet", options.check.quiet, "print only the count of findings");
        return command;
    }

    // Asks the parser which command it entered, so it also works while an error is being handled,
    // before options.command is filled. Null means that no command was recognised.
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
        // Passing the program's name puts it in front of the command in the usage line.
        return command == nullptr ? program.help() : command->help(PROGRAM);
    }

    // Words nobody took: an unknown command, an unknown option or a second file. The words
    // the program itself did not take come first: they stood before the command.
    std::string extrasMessage() const {
        const CLI::App* command = parsedCommand();
        // Holds only the words left at the program's level; a command's own leftovers are read
        // from it further down.
        const std::vector<std::string> before = app.remaining();
        if (command == nullptr || !before.empty()) {
            const std::string word = before.empty() ? std::string() : before.front();
            // A single "-" is treated as an ordinary word, not as an option.
            if (word.size() > 1 && word[0] == '-') {
                // The value is cut off before comparing but stays in the message. For
                // "--fromat=json" the distance to "--format" is then 2; with "=json" attached it
                // would be 7 and nothing would be suggested.
                return "unknown option '" + word + "'" + suggestion(optionName(word), optionNames(app));
            }
            std::vector<std::string> names;
            for (const CLI::App* c : commands) {
                names.push_back(c->get_name());
            }
            return "unknown command '" + word + "'" + suggestion(word, names);
        }
        // The program's level left nothing over, so the surplus word stood after the command.
        // Option suggestions therefore come from that command's own list.
        const std::vector<std::string> after = command->remaining();
        const std::string word = after.empty() ? std::string() : after.front();
        if (word.size() > 1 && word[0] == '-') {
            return "unknown option '" + word + "' for " + command->get_name() +
                   suggestion(optionName(word), optionNames(*command));
        }
        return "more than one FILE given";
    }

    // Points to the help of the command in question, as in "see tempora-cli plan --help", or to
    // the program's help when none was parsed. It returns the failure code so that callers can
    // report and return in one statement.
    ExitCode usageError(std::ostream& err, const std::string& what) const {
        const CLI::App* command = parsedCommand();
        err << PROGRAM << ": " << what << " (see " << PROGRAM << (command == nullptr ? "" : " " + command->get_name())
            << " --help)\n";
        err.flush();
        return ExitCode::failure;
    }

    Options& options;
    CLI::App app;
    // Non-owning pointers; the commands belong to `app` and live as long as it does.
    std::vector<CLI::App*> commands;
    // Stays null until addSimulate sets it. Member initializers run before the constructor's body,
    // so that assignment is not undone.
    CLI::Option* runsOption = nullptr;
    // Empty means that --interval was not given.
    std::optional<std::string> intervalText;
    std::string formatText = "text";
};

}  // namespace

std::optional<ExitCode> parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     Options& options) {
    // The block covers the constructor as well as parse, which keeps exceptions from both away
    // from the caller. The results survive the local CommandLine because they were written into
    // the caller's record; after a returned exit code that record may be partly filled.
    try {
        CommandLine commandLine(options);
        return commandLine.parse(argc, argv, out, err);
    } catch (const std::exception& error) {
        // Setting up the parser cannot fail short of running out of memory; say so if it does.
        err << PROGRAM << ": " << error.what() << '\n';
        err.flush();
        return ExitCode::failure;
    }
}

}  // namespace tempora::cli
