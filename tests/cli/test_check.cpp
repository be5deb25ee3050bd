// The findings of a load (Diagnostic records) and tempora-cli check, run in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CliTestSupport.h"
#include "TestFolder.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;

// A description the checker finds nothing in; most cases below change one line of it.
const std::string clean =
    "Variables: a, b\n"
    "Initial State: a\n"
    "Goal: b\n"
    "Event e happens between 1 and 2\n"
    "If a\n"
    "then b\n";

// The part of a Diagnostic that the tables compare: place, severity and the text of its code.
// Message, note and file are left out, so a reworded message breaks no row. Lines and columns
// count from 1; an unreadable file, which has no place to point at, is 0 and 0.
struct Found {
    int line;
    int column;
    Severity severity;
    std::string code;

    // Compares member by member, which lets EXPECT_EQ compare whole vectors of findings, order
    // included.
    friend bool operator==(const Found&, const Found&) = default;
    // GoogleTest prints values through this operator, so a failed row shows line, column, severity
    // and code instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        return out << f.line << ':' << f.column << ' ' << severityName(f.severity) << ' ' << f.code;
    }
};

// Loads into an instance of its own on every call, so nothing of an earlier description can reach
// the findings of the next.
std::vector<Diagnostic> findingsOf(const std::string& description) {
    TemporalInstance instance;
    return instance.load(LoadSource::text(description), {.collectDiagnostics = true}).diagnostics;
}

// Keeps the order of the records, so a test that compares the result also checks the order in
// which the load reports them.
std::vector<Found> placesOf(const std::vector<Diagnostic>& diagnostics) {
    std::vector<Found> found;
    for (const Diagnostic& d : diagnostics) {
        found.push_back({d.line, d.column, d.severity, std::string(codeText(d.code))});
    }
    return found;
}

constexpr Severity W = Severity::warning;
constexpr Severity E = Severity::error;
constexpr Severity N = Severity::note;

// One row of the table: a description and all findings expected of it, ordered by line and then by
// column. The name in `what` is used only to tell which row failed.
struct Case {
    const char* what;
    std::string description;
    std::vector<Found> expected;
};

// One fixture per code (and a few codes twice, where the reader decides in two places).
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"clean", clean, {}},
        {"free text", clean + "Free text here\n", {{7, 1, W, "unknown-line"}}},
        {"comment lines", "// c\n" + clean + "  // indented\n", {}},
        // Comment lines are no lines passed over: more of them than lines read make no
        // not-a-description, with or without a Variables line.
        {"comment lines outnumber the read ones",
         "// 1\n// 2\n// 3\n// 4\n// 5\nGoal: a\nEvent e happens between 1 and 2\nIf not a\nthen a\n",
         {}},
        {"misspelt", "Evnet x happens between 1 and 2\n" + clean, {{1, 1, E, "misspelt-keyword"}}},
        {"case", clean + "GOAL: b\nINITIAL STATE: a\n", {{7, 1, E, "misspelt-keyword"}, {8, 1, E, "misspelt-keyword"}}},
        {"Initial without State", clean + "Initial: a\n", {{7, 8, E, "misspelt-keyword"}}},
        {"line word alone", clean + "then\n", {{7, 1, E, "lone-word"}}},
        {"words not read",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2 seconds 3\nIf a 5 !\nthen b\n",
         {{4, 33, W, "ignored-word"},
          {4, 41, W, "ignored-word"},
          {5, 6, W, "ignored-word"},
          {5, 8, W, "ignored-word"}}},
        {"dangling not",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a and not\nthen b\n",
         {{5, 10, W, "ignored-word"}}},
        {"or",
         "Variables: a, b, c\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a or c\nthen b\n",
         {{5, 6, E, "or-as-and"}}},
        {"Goal without colon",
         "Variables: a, b\nInitial State: a\nGoal b, a\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{3, 1, N, "goal-holds-initially"}, {3, 6, E, "goal-colon"}}},
        {"comment after a word",
         "Variables: a, b\nInitial State: a\nGoal: b // must\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{3, 9, E, "comment-after-word"}, {3, 12, W, "undeclared"}, {3, 12, W, "unreachable-goal"}}},
        {"If then on one line",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a then b\nIf a\nthen b\n",
         {{5, 1, W, "if-without-then"}, {5, 6, E, "if-then-one-line"}}},
        {"then without If",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nthen b\n",
         {{5, 1, N, "then-without-if"}}},
        {"one bound",
         clean + "Event f happens at 3\nIf a\nthen b\n",
         {{7, 17, W, "ignored-word"}, {7, 20, E, "missing-bound"}, {7, 20, W, "bad-interval"}}},
        {"no bound, no event before",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e\nIf a\nthen b\n",
         {{4, 7, E, "missing-bound"}, {4, 7, E, "missing-bound"}, {4, 7, W, "bad-interval"}}},
        {"start not before end",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 2 and 2\nIf a\nthen b\n",
         {{4, 25, W, "bad-interval"}}},
        {"event without rule", clean + "Event f happens between 1 and 2\n", {{7, 7, W, "event-without-rule"}}},
        {"event name twice",
         clean + "Event e happens between 2 and 3\nIf b\nthen not a\n",
         {{7, 7, W, "duplicate-event"}}},
        {"event name not a name",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent 1 and 2\nIf a\nthen b\n",
         {{4, 7, W, "event-name"}}},
        {"rule before any event",
         "Variables: a, b\nInitial State: a\nGoal: b\nIf a\nthen b\n",
         {{5, 1, W, "rule-before-event"}}},
        {"undeclared",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a and c\nthen b\n",
         {{5, 10, W, "undeclared"}}},
        {"17th variable",
         "Variables: v1 v2 v3 v4 v5 v6 v7 v8 v9 v10 v11 v12 v13 v14 v15 v16 v17\nInitial State: v1\nGoal: v2\n"
         "Event e happens between 1 and 2\nIf v1\nthen v2, v17\n",
         {{1, 67, W, "too-many-variables"}, {6, 10, E, "too-many-variables"}}},
        {"pre-conditions never hold", clean + "If a and not a\nthen b\n", {{7, 1, W, "contradiction"}}},
        {"goal never holds",
         "Variables: a, b\nInitial State: a\nGoal: b, not b\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{3, 7, W, "contradiction"}}},
        {"initial state listed and negated",
         "Variables: a, b\nInitial State: a, not a\nGoal: b\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{2, 23, W, "contradiction"}}},
        {"rule changes nothing", clean + "If b\nthen b\n", {{8, 1, W, "no-effect"}}},
        {"rule of no variable",
         clean + "If true\nthen\nthen the\n",
         {{7, 4, W, "ignored-word"}, {8, 1, E, "lone-word"}, {9, 1, W, "no-effect"}}},
        {"trailing period",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a.\nthen b\n",
         {{5, 4, E, "trailing-period"}}},
        {"unknown token",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a#\nthen b\n",
         {{5, 5, E, "unknown-token"}}},
        {"keyword as name",
         "Variables: a, b, true\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{1, 18, W, "keyword-name"}}},
        {"sign",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between -1 and 2\nIf a\nthen b\n",
         {{4, 25, E, "sign-ignored"}}},
        {"goal ends up empty",
         "Variables: a, b\nInitial State: a\nGoal lamp\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{3, 1, E, "empty-goal"}, {3, 6, E, "goal-colon"}}},
        {"no goal line",
         "Variables: a, b\nInitial State: a\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{1, 1, E, "empty-goal"}}},
        {"initial state ends up empty",
         "Variables: a, b\nInitial State: a.\nGoal: b\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{2, 1, W, "empty-initial-state"}, {2, 16, E, "trailing-period"}}},
        {"Goal line twice", clean + "Goal: b\n", {{7, 1, W, "replaced"}}},
        {"not a description",
         "*****\nGoal is reached. Solution found:\n*****\nStarting from the initial state\n\tp\t= 1\n",
         {{1, 1, E, "not-a-description"}}},
        {"empty", "", {{1, 1, E, "not-a-description"}}},
        {"goal no rule reaches",
         "Variables: a, b, c\nInitial State: a\nGoal: b, c, not a\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{3, 10, W, "unreachable-goal"}, {3, 17, W, "unreachable-goal"}}},
        {"goal already holds in the initial state",
         "Variables: a, b\nInitial State: a\nGoal: a\nEvent e happens between 1 and 2\nIf a\nthen b\n",
         {{3, 1, N, "goal-holds-initially"}}},
        {"bound beyond the finite numbers",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and " + std::string(400, '9') +
             "\nIf a\nthen b\n",
         {{4, 31, E, "unrepresentable-bound"}}},
        {"bound with digits no double keeps, and one below the smallest",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 0." + std::string(400, '0') +
             "1 and 0.30000000000000001\nIf a\nthen b\n",
         {{4, 25, E, "unrepresentable-bound"}, {4, 433, E, "unrepresentable-bound"}}},
        {"largest finite bound, written exactly",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 0.000001 and 17976931348623157" +
             std::string(292, '0') + "\nIf a\nthen b\n",
         {}},
        {"blank lines counted, tabs and CRLF",
         "\n\nVariables: a, b\n\nInitial State: a\r\nGoal: b\n\n\tEvent\te  happens between 1 and 2 x\nIf a\nthen b\n",
         {{8, 35, W, "ignored-word"}}},
    };
    return table;
}

// Whole lists are compared, so a finding too many fails a row just as a missing one does. A change
// that adds a finding to the load therefore has to be entered in each row it touches.
TEST(CheckFindings, OneFixturePerCode) {
    for (const Case& c : cases()) {
        EXPECT_EQ(placesOf(findingsOf(c.description)), c.expected) << c.what;
    }
}

// Every record has its code's default severity, or the other one the table of codes allows.
TEST(CheckFindings, SeveritiesAreThoseOfTheTableOfCodes) {
    // Goes through the same descriptions as the test above, but asks the table of codes instead of
    // the rows: a severity entered wrongly in both the load and a row is still caught here.
    for (const Case& c : cases()) {
        for (const Diagnostic& d : findingsOf(c.description)) {
            EXPECT_TRUE(allowsSeverity(d.code, d.severity)) << c.what << ": " << codeText(d.code);
        }
    }
}

// The names run from n0 to n65536, which is 65537 names, one more than the ids 0 to 65535 can
// number. Only the last one may be refused.
TEST(CheckFindings, NameBeyondTheLastIdIsOneError) {
    std::string description = "Variables:";
    for (int i = 0; i <= 65536; ++i) {
        description += " n" + std::to_string(i);
    }
    std::vector<Found> refused;
    // Other findings of this description are passed over; only the refusal of a name is under
    // test, and it must come exactly once.
    for (const Diagnostic& d : findingsOf(description + "\nGoal: n0\n")) {
        if (d.code == DiagnosticCode::too_many_names) {
            refused.push_back({d.line, d.column, d.severity, std::string(codeText(d.code))});
        }
    }
    // "Variables:" and 65536 names of 2 to 6 characters, each after a blank, come before it.
    EXPECT_EQ(refused, (std::vector<Found>{{1, static_cast<int>(description.size()) - 5, E, "too-many-names"}}));
}

// Each row gives a description, the code to look for and the exact note its records must carry. An
// empty note is a check as well: in the row with lamp and lampp neither name is declared, so
// neither may be suggested for the other, while in the next row lamp is declared and is suggested
// for lampp.
TEST(CheckFindings, NotesSayWhatWasMeant) {
    const std::tuple<std::string, std::string, std::string> table[] = {
        {"Evnet x happens between 1 and 2\n" + clean, "misspelt-keyword", "did you mean \"Event\"?"},
        {clean + "GOAL: b\n", "misspelt-keyword", "did you mean \"Goal\"?"},
        {clean + "INITIAL STATE: a\n", "misspelt-keyword", "did you mean \"Initial State\"?"},
        {"Variables: lamp\nInitial State: lamp\nGoal lamp\n", "goal-colon", "did you mean \"Goal: lamp\"?"},
        {clean + "Goal\n", "lone-word", ""},
        {clean + "If a.\nthen b\n", "trailing-period", "did you mean \"a\"?"},
        {clean + "If lamp\nthen lampp\n", "undeclared", ""},
        {"Variables: lamp, b\nInitial State: b\nGoal: lamp\nEvent e happens between 1 and 2\nIf b\nthen lampp, lamp\n",
         "undeclared", "did you mean \"lamp\"?"},
        {clean + "If !a\nthen b\n", "ignored-word", "did you mean \"not\"?"},
        {clean + "# remark\n", "unknown-line", "comments start with \"//\""},
    };
    for (const auto& [description, code, note] : table) {
        bool seen = false;
        for (const Diagnostic& d : findingsOf(description)) {
            // Every record of the code is compared, not just the first, so a description that
            // yields the code twice must give the same note both times.
            if (codeText(d.code) == code) {
                EXPECT_EQ(d.note, note) << description;
                seen = true;
            }
        }
        // Without this a row whose code never turns up would pass, since no note would have been
        // compared.
        EXPECT_TRUE(seen) << code << " in\n" << description;
    }
}

// Collecting findings changes nothing of the load: the instance, the echo and the messages.
TEST(CheckFindings, LoadIsTheSameWithAndWithoutRecords) {
    // Each description is loaded twice, into two instances with streams of their own, and
    // collectDiagnostics is the only difference. The rows with errors matter here as much as the
    // clean one, because the messages must stay the same there too.
    for (const Case& c : cases()) {
        TemporalInstance plain;
        TemporalInstance collecting;
        std::ostringstream plainEcho, plainMessages, echo, messages;
        EXPECT_EQ(
            plain.load(LoadSource::text(c.description), {.streams = LoadStreams{plainEcho, plainMessages}}).loaded,
            collecting
                .load(LoadSource::text(c.description),
                      {.streams = LoadStreams{echo, messages}, .collectDiagnostics = true})
                .loaded);
        EXPECT_EQ(echo.str(), plainEcho.str()) << c.what;
        EXPECT_EQ(messages.str(), plainMessages.str()) << c.what;
        std::ostringstream plainReport, report;
        // The instances are compared through their printed reports, so a difference that
        // printInstance does not show would go unnoticed.
        plain.printInstance(plainReport);
        collecting.printInstance(report);
        EXPECT_EQ(report.str(), plainReport.str()) << c.what;
    }
}

// Loads testInstance.txt and the .txt files directly in the examples folder. A new example is
// picked up without a change here and must load without a single finding, notes included.
TEST(CheckFindings, ShippedExamplesAreClean) {
    const fs::path root = TEMPORA_SOURCE_DIR;
    std::vector<fs::path> files = {root / "testInstance.txt"};
    for (const auto& entry : fs::directory_iterator(root / "examples")) {
        if (entry.path().extension() == ".txt") {
            files.push_back(entry.path());
        }
    }
    // Guards the loop below: with a wrong folder or a changed file extension there would be few
    // files or none to load, and the test would pass without having checked much.
    ASSERT_GE(files.size(), 5u);
    for (const fs::path& file : files) {
        TemporalInstance instance;
        const LoadResult loaded = instance.load(LoadSource::file(file), {.collectDiagnostics = true});
        EXPECT_TRUE(loaded.loaded) << file;
        for (const Diagnostic& d : loaded.diagnostics) {
            // Does not stop the test, so one run lists all findings of all files, each with its
            // place.
            ADD_FAILURE() << d.file << ':' << d.line << ':' << d.column << ' ' << codeText(d.code) << ": " << d.message;
        }
    }
}

// Every bad-interval record is also given as data, with its event's name, its bounds as read
// and the place of its record: in file order, whatever order the events are sorted into; none
// without collectDiagnostics, and none for an event left out for want of a rule.
TEST(CheckFindings, BadIntervalsComeAsDataAtTheirRecordsPlaces) {
    const std::string text =
        "Variables: a\nGoal: a\n"
        "Event late happens between 9 and 4\nthen a\n"
        "Event early happens between 1 and 2\nthen a\n"
        "Event point happens between 3 and 3\nthen a\n"
        "Event idle happens between 8 and 7\n"
        "Event late happens between 9 and 4.5\nthen a\n";
    TemporalInstance instance;
    const LoadResult load = instance.load(LoadSource::text(text), {.collectDiagnostics = true});
    struct Expected {
        std::string event;
        double earliest;
        double latest;
        int line;
        bool reversed;
    };
    // An interval from 3 to 3 is bad without being reversed: only an end before the start, as in 9
    // to 4, counts as reversed.
    const Expected expected[] = {{"late", 9, 4, 3, true}, {"point", 3, 3, 7, false}, {"late", 9, 4.5, 10, true}};
    // Has to stop the test on a mismatch, because the loop indexes badIntervals by the positions
    // of `expected`.
    ASSERT_EQ(load.badIntervals.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        const IntervalFinding& found = load.badIntervals[k];
        EXPECT_EQ(found.event, expected[k].event);
        EXPECT_EQ(found.earliest, expected[k].earliest);
        EXPECT_EQ(found.latest, expected[k].latest);
        EXPECT_EQ(found.reversed(), expected[k].reversed);
        EXPECT_EQ(found.line, expected[k].line);
        // Looks for the record by code, line and column together, so a finding that points at the
        // right line but the wrong word fails.
        const auto record = std::find_if(load.diagnostics.begin(), load.diagnostics.end(), [&](const Diagnostic& d) {
            return d.code == DiagnosticCode::bad_interval && d.line == found.line && d.column == found.column;
        });
        EXPECT_NE(record, load.diagnostics.end()) << found.event << " at line " << found.line;
    }
    // The same text without collectDiagnostics; a new instance keeps the first load out of it.
    TemporalInstance quiet;
    EXPECT_TRUE(quiet.load(LoadSource::text(text)).badIntervals.empty());
}

TEST(CheckFindings, FileRecordsCarryTheFileAndAnUnreadableFileIsOneError) {
    const testing::TemporaryFolder folder;
    const fs::path file = folder.path / "records.txt";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the load opens the file.
    std::ofstream(file) << clean << "Free text\n";
    TemporalInstance instance;
    const LoadResult loaded = instance.load(LoadSource::file(file), {.collectDiagnostics = true});
    ASSERT_TRUE(loaded.loaded);
    // Stops here unless there is exactly one record, since the next line reads the first.
    ASSERT_EQ(loaded.diagnostics.size(), 1u);
    EXPECT_EQ(loaded.diagnostics[0].file, file.string());
    // The same path is loaded again once the file is gone, into the instance that has just loaded
    // it: an earlier success must not hide the failure.
    fs::remove(file);
    const LoadResult unreadable = instance.load(LoadSource::file(file), {.collectDiagnostics = true});
    EXPECT_FALSE(unreadable.loaded);
    EXPECT_EQ(placesOf(unreadable.diagnostics), (std::vector<Found>{{0, 0, E, "unreadable"}}));
    EXPECT_EQ(unreadable.diagnostics[0].file, file.string());
}

TEST(PrintDiagnostic, CompilerFormWithNoteLine) {
    std::ostringstream out;
    printDiagnostic(
        {"f.txt", 3, 6, Severity::warning, DiagnosticCode::goal_colon, "skipped", "did you mean \"Goal:\"?"}, out);
    printDiagnostic({"g.txt", 0, 0, Severity::error, DiagnosticCode::unreadable, "cannot read this file", ""}, out);
    EXPECT_EQ(out.str(),
              "f.txt:3:6: warning: skipped [goal-colon]\n"
              "f.txt:3:6: note: did you mean \"Goal:\"?\n"
              "g.txt: error: cannot read this file [unreadable]\n");
}

// Runs the check command on three files written anew for each test: one without findings, one with
// a single warning, and one that accounts for two errors. The counts expected in ExitCodes rest on
// these texts, so a change to a file here changes the numbers there.
class CheckCommand : public test::CliFolderTest {
protected:
    CheckCommand() : CliFolderTest("tempora-check") {
        write("clean.txt", clean);
        write("warned.txt", clean + "Free text\n");
        // "Gaol" is misspelt on purpose: the line is not read as a goal line, which leaves the
        // description without one.
        write("wrong.txt",
              "Variables: a, b\nInitial State: a\nGaol: b\nEvent e happens between 1 and 2\nIf a\nthen b\n");
    }

    // The files lie in the test's own folder, not in the working directory, so the command needs
    // their full paths.
    std::string path(const std::string& name) const { return (folder / name).string(); }

    // tempora-cli check on `args`.
    int run(std::vector<std::string> args) {
        // This run hides the one of the base class, so the call below has to name CliFolderTest,
        // or it would call itself without end.
        args.insert(args.begin(), "check");
        return CliFolderTest::run(std::move(args));
    }
};

// The exit code is that of the worst finding over all files: 0 for none, 1 for warnings, 2 for
// errors. A file that cannot be read counts as an error, and --werror turns the one warning of
// warned.txt into an error, which moves the code from 1 to 2. The count line takes the singular
// for one and the plural for zero.
TEST_F(CheckCommand, ExitCodes) {
    // An empty last line matches any output, so the first row checks only the exit code and that
    // nothing went to `err`. With --quiet the count line is still expected, even when both counts
    // are zero.
    const std::tuple<std::vector<std::string>, int, std::string> table[] = {
        {{path("clean.txt")}, 0, ""},
        {{path("warned.txt")}, 1, "0 errors, 1 warning\n"},
        {{path("clean.txt"), path("warned.txt"), "--werror"}, 2, "1 error, 0 warnings\n"},
        {{path("wrong.txt"), path("warned.txt")}, 2, "2 errors, 1 warning\n"},
        {{path("none.txt")}, 2, "1 error, 0 warnings\n"},
        {{path("warned.txt"), "--quiet"}, 1, "0 errors, 1 warning\n"},
        {{path("clean.txt"), "--quiet"}, 0, "0 errors, 0 warnings\n"},
    };
    for (const auto& [args, code, lastLine] : table) {
        EXPECT_EQ(run(args), code) << args.back();
        const std::string text = out.str();
        // The sizes are compared first because they are unsigned: for an output shorter than the
        // expected line the subtraction would wrap round to a huge position, and compare would
        // throw.
        EXPECT_TRUE(text.size() >= lastLine.size() &&
                    text.compare(text.size() - lastLine.size(), lastLine.size(), lastLine) == 0)
            << text;
        EXPECT_EQ(err.str(), "");
    }
    // Shows that --werror changes the word in the record itself and not only the count and the
    // exit code.
    run({path("warned.txt"), "--werror"});
    EXPECT_NE(out.str().find(": error: the line starts with no known word"), std::string::npos) << out.str();
}

TEST_F(CheckCommand, UsageErrors) {
    // In turn: no file at all, an option without its value, a value that is not a known format,
    // and an option that check does not take. The bare clean.txt is not in the working directory's
    // care here; a usage error is told from an unreadable file by its output, since findings go to
    // `out`, which must stay empty, and the hint at the help goes to `err`.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--format"}, {"--format", "xml", "clean.txt"}, {"--scale", "3", "clean.txt"}}) {
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find("(see tempora-cli check --help)"), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace tempora
