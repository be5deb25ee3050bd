// The load for use (loadDescription): which descriptions it refuses and which
// intervals it warns about.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tempora/instance/DescriptionLoad.h"

namespace tempora {
namespace {

struct DescriptionCase {
    const char* what;
    std::string text;
    BadIntervals badIntervals;
    bool loaded;
    std::vector<DiagnosticCode> codes;  // of the messages, in order
};

const std::string huge = "1" + std::string(400, '0');

TEST(DescriptionLoad, RefusesWhatNothingCanBeDoneWithAndWarnsOfReversedIntervals) {
    const std::vector<DescriptionCase> cases = {
        {"clean", "Variables: a\nGoal: a\nEvent e happens between 1 and 2\nthen a\n", BadIntervals::warned, true, {}},
        {"nothing described", "", BadIntervals::warned, false, {DiagnosticCode::not_a_description}},
        {"a bound no number holds",
         "Variables: a\nGoal: a\nEvent e happens between 1 and " + huge + "\nthen a\n",
         BadIntervals::warned,
         false,
         {DiagnosticCode::unrepresentable_bound}},
        {"reversed, twice",
         "Variables: a\nGoal: a\nEvent e happens between 3 and 1\nthen a\nEvent f happens between 5 and 4\nthen a\n",
         BadIntervals::warned,
         true,
         {DiagnosticCode::bad_interval, DiagnosticCode::bad_interval}},
        {"reversed, the use refuses it itself",
         "Variables: a\nGoal: a\nEvent e happens between 3 and 1\nthen a\n",
         BadIntervals::refusedByTheUse,
         true,
         {}},
        {"a single point is what the file says",
         "Variables: a\nGoal: a\nEvent e happens between 2 and 2\nthen a\n",
         BadIntervals::warned,
         true,
         {}},
    };
    for (const DescriptionCase& c : cases) {
        std::istringstream in(c.text);
        const DescriptionLoad load = loadDescription(in, "d.txt", LoadStreams::quiet(), c.badIntervals);
        EXPECT_EQ(load.instance.has_value(), c.loaded) << c.what;
        ASSERT_EQ(load.messages.size(), c.codes.size()) << c.what;
        for (std::size_t k = 0; k < c.codes.size(); ++k) {
            EXPECT_EQ(load.messages[k].code, c.codes[k]) << c.what;
            EXPECT_EQ(load.messages[k].file, "d.txt") << c.what;
            if (c.loaded) {
                EXPECT_GT(load.messages[k].line, 0) << c.what;
                EXPECT_EQ(load.messages[k].severity, Severity::warning) << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace tempora
