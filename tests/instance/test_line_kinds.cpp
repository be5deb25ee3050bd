// The kinds of line by their first words: the two spellings of each first word (and of the
// second word of an Initial State line) name it, any other case or a line of one token none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LineKinds.h"

namespace tempora::detail {
namespace {

TEST(LineKinds, FirstWordsNameTheKind) {
    struct Case {
        TokenVector tokens;
        std::optional<LineKind> kind;
    };
    const std::vector<Case> cases = {
        {{"Variables", ":", "a"}, LineKind::variables},
        {{"variables", "a"}, LineKind::variables},
        {{"Initial", "State", "a"}, LineKind::initial_state},
        {{"initial", "state", "a"}, LineKind::initial_state},
        {{"Initial", "state", ":"}, LineKind::initial_state},
        {{"Goal", "a"}, LineKind::goal},
        {{"goal", ":"}, LineKind::goal},
        {{"Event", "e"}, LineKind::event},
        {{"event", "e"}, LineKind::event},
        {{"If", "a"}, LineKind::if_line},
        {{"if", "a"}, LineKind::if_line},
        {{"then", "a"}, LineKind::then_line},
        {{"Then", "a"}, LineKind::then_line},
        // No kind: other cases, a missing second word, too few tokens.
        {{"VARIABLES", "a"}, std::nullopt},
        {{"GOAL", "a"}, std::nullopt},
        {{"IF", "a"}, std::nullopt},
        {{"THEN", "a"}, std::nullopt},
        {{"Initial", "State"}, std::nullopt},
        {{"Initial", ":", "a"}, std::nullopt},
        {{"Initial", "STATE", "a"}, std::nullopt},
        {{"State", "a"}, std::nullopt},
        {{"Goal"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string line = c.tokens.empty() ? "" : c.tokens[0] + (c.tokens.size() > 1 ? " " + c.tokens[1] : "");
        EXPECT_EQ(kindOfLine(c.tokens), c.kind) << line;
    }
}

TEST(LineKinds, LineWordsAreTheTwelveFirstWords) {
    const std::vector<std::string> words = {"Variables", "variables", "Initial", "initial", "Goal", "goal",
                                            "Event",     "event",     "If",      "if",      "then", "Then"};
    for (const std::string& word : words) {
        EXPECT_TRUE(isLineWord(word)) << word;
    }
    for (const std::string word : {"State", "state", "GOAL", "IF", "THEN", "Variable", "", "//"}) {
        EXPECT_FALSE(isLineWord(word)) << word;
    }
    EXPECT_EQ(lineKindInfo(LineKind::initial_state).written(), "Initial State");
    EXPECT_EQ(lineKindInfo(LineKind::then_line).written(), "then");
    EXPECT_STREQ(lineKindInfo(LineKind::event).name, "an Event line");
}

}  // namespace
}  // namespace tempora::detail
