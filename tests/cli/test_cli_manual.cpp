// The man page (docs/tempora-cli.1) and the bash completion (cli/tempora-cli.bash-completion)
// name the commands and options that --help lists, no more and no fewer, and each command's
// help names the formats its --format takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace tempora {
namespace {

using Names = std::set<std::string>;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The option words (-o, --output) of one line, after the roff escapes \- and \fX are undone.
Names optionWords(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), " ");
    Names words;
    const std::regex word(R"((^|[\s",])(--?[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it) {
        words.insert((*it)[2].str());
    }
    return words;
}

// What the man page documents: the commands of COMMANDS, the options of COMMON OPTIONS, and
// the options of every section "NAME ... OPTIONS" under the command NAME (lower-cased), each
// the tag line of a .TP entry.
struct Manual {
    Names commands;
    Names common;
    std::map<std::string, Names> options;
};

Manual readManual(const std::string& text) {
    Manual manual;
    const std::vector<std::string> lines = linesOf(text);
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH ", 0) == 0) {
            section = lines[i].substr(4);
            continue;
        }
        if (lines[i] != ".TP" || i + 1 >= lines.size()) {
            continue;
        }
        const std::string& tag = lines[i + 1];
        if (section == "COMMANDS") {
            std::smatch name;
            if (std::regex_search(tag, name, std::regex(R"(^\.B ([a-z]+))"))) {
                manual.commands.insert(name[1].str());
            }
        } else if (section == "COMMON OPTIONS") {
            manual.common.merge(optionWords(tag));
        } else if (section.size() > 8 && section.ends_with(" OPTIONS")) {
            std::string command = section.substr(0, section.find(' '));
            for (char& c : command) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            manual.options[command].merge(optionWords(tag));
        }
    }
    return manual;
}

// The names of a help's "Options:" section: "  -o,--output F   ..." gives -o and --output.
Names helpOptions(const std::string& help) {
    Names names;
    bool inOptions = false;
    for (const std::string& line : linesOf(help)) {
        if (line.empty() || line[0] != ' ') {
            inOptions = line == "Options:";
            continue;
        }
        if (!inOptions || line.rfind("  -", 0) != 0) {
            continue;
        }
        std::string names_part = line.substr(2, line.find(' ', 2) - 2);
        std::istringstream split(names_part);
        for (std::string name; std::getline(split, name, ',');) {
            names.insert(name);
        }
    }
    return names;
}

// The commands of the program's help, from its "Commands:" section.
Names helpCommands(const std::string& help) {
    Names names;
    bool inCommands = false;
    for (const std::string& line : linesOf(help)) {
        if (line.empty() || line[0] != ' ') {
            inCommands = line == "Commands:";
        } else if (inCommands) {
            names.insert(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return names;
}

// "only in A: x y; only in B: z", or nothing when both hold the same.
std::string difference(const Names& help, const Names& manual, const std::string& where = "the man page") {
    std::string onlyHelp;
    std::string onlyManual;
    for (const std::string& name : help) {
        if (!manual.contains(name)) {
            onlyHelp += " " + name;
        }
    }
    for (const std::string& name : manual) {
        if (!help.contains(name)) {
            onlyManual += " " + name;
        }
    }
    if (onlyHelp.empty() && onlyManual.empty()) {
        return "";
    }
    return "only in --help:" + (onlyHelp.empty() ? std::string(" -") : onlyHelp) + "; only in " + where + ":" +
           (onlyManual.empty() ? std::string(" -") : onlyManual);
}

std::string helpOf(std::vector<std::string> args) {
    args.push_back("--help");
    const test::CliOutcome outcome = test::runCliCapturing(args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    return outcome.out;
}

std::string sourceText(const std::string& path) {
    std::ifstream in(std::string(TEMPORA_SOURCE_DIR) + "/" + path);
    EXPECT_TRUE(in) << path << " cannot be read";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string manualText() { return sourceText("docs/tempora-cli.1"); }

// What the completion offers: its commands, its common options and each command's own.
Manual readCompletion(const std::string& text) {
    Manual completion;
    const auto words = [](const std::string& list) {
        Names names;
        std::istringstream split(list);
        for (std::string word; split >> word;) {
            names.insert(word);
        }
        return names;
    };
    std::smatch found;
    if (std::regex_search(text, found, std::regex(R"re(local commands="([^"]*)")re"))) {
        completion.commands = words(found[1].str());
    }
    if (std::regex_search(text, found, std::regex(R"re(local common="([^"]*)")re"))) {
        completion.common = words(found[1].str());
    }
    const std::regex own(R"re(\n\s*([a-z]+)\) options\+=" ([^"]*)" ;;)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), own); it != std::sregex_iterator(); ++it) {
        completion.options[(*it)[1].str()] = words((*it)[2].str());
    }
    return completion;
}

// The long names alone: the completion offers -o only where it chooses to.
Names longNames(const Names& names) {
    Names kept;
    for (const std::string& name : names) {
        if (name.rfind("--", 0) == 0) {
            kept.insert(name);
        }
    }
    return kept;
}

TEST(CliManual, NamesTheCommandsAndOptionsOfTheHelp) {
    const Manual manual = readManual(manualText());
    const std::string programHelp = helpOf({});
    const Names commands = helpCommands(programHelp);
    ASSERT_FALSE(commands.empty()) << programHelp;
    EXPECT_EQ(difference(commands, manual.commands), "") << "commands";
    const Names common = helpOptions(programHelp);
    EXPECT_EQ(difference(common, manual.common), "") << "common options";
    for (const std::string& command : commands) {
        Names own = helpOptions(helpOf({command}));
        for (const std::string& name : common) {
            EXPECT_TRUE(own.erase(name) == 1) << command << " --help lacks the common option " << name;
        }
        const auto documented = manual.options.find(command);
        EXPECT_EQ(difference(own, documented == manual.options.end() ? Names() : documented->second), "")
            << "options of " << command;
    }
    for (const auto& [command, options] : manual.options) {
        EXPECT_TRUE(commands.contains(command)) << "the man page has options of " << command << ", no command";
    }
}

TEST(CliManual, TheCompletionOffersTheCommandsAndOptionsOfTheHelp) {
    const Manual completion = readCompletion(sourceText("cli/tempora-cli.bash-completion"));
    const std::string programHelp = helpOf({});
    const Names commands = helpCommands(programHelp);
    EXPECT_EQ(difference(commands, completion.commands, "the completion"), "") << "commands";
    const Names common = longNames(helpOptions(programHelp));
    EXPECT_EQ(difference(common, completion.common, "the completion"), "") << "common options";
    for (const std::string& command : commands) {
        Names own = longNames(helpOptions(helpOf({command})));
        for (const std::string& name : common) {
            own.erase(name);
        }
        const auto offered = completion.options.find(command);
        EXPECT_EQ(difference(own, offered == completion.options.end() ? Names() : longNames(offered->second),
                             "the completion"),
                  "")
            << "options of " << command;
    }
}

// The readers themselves: a tag line of each form the man page uses, and a help line with a
// short name, an exclusion and a type.
TEST(CliManual, ReadsEveryFormOfOptionLine) {
    const std::pair<std::string, Names> tags[] = {
        {R"(.BI \-\-scale " N")", {"--scale"}},
        {R"(.BR \-o ", " \-\-output " \fIF\fR")", {"-o", "--output"}},
        {R"(.BI \-o " F" "\fR, \fP\-\-output " F)", {"-o", "--output"}},
        {R"(.B \-\-any\-rule)", {"--any-rule"}},
        {R"(.BR \-\-format " text|json")", {"--format"}},
    };
    for (const auto& [tag, names] : tags) {
        EXPECT_EQ(optionWords(tag), names) << tag;
    }
    EXPECT_EQ(helpOptions("Options:\n  -o,--output F Excludes: --write\n      also write\n  --quiet  no\n"),
              (Names{"-o", "--output", "--quiet"}));
    EXPECT_EQ(difference({"--a", "--b"}, {"--b", "--c"}), "only in --help: --a; only in the man page: --c");
}

// A command's help says "--format text|json|csv" exactly where --format csv is taken.
TEST(CliManual, HelpNamesTheFormatsEachCommandTakes) {
    for (const std::string& command : helpCommands(helpOf({}))) {
        const std::string help = helpOf({command});
        const bool listsCsv = help.find("  --format text|json|csv") != std::string::npos;
        EXPECT_TRUE(listsCsv || help.find("  --format text|json ") != std::string::npos) << help;
        const test::CliOutcome outcome = test::runCliCapturing({command, "--format", "csv", "missing.txt"});
        const bool refused = outcome.err.find("--format: takes text or json") != std::string::npos;
        EXPECT_NE(listsCsv, refused) << command << ": " << outcome.err;
    }
}

}  // namespace
}  // namespace tempora
