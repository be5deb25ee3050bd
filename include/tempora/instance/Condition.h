#pragma once

// A condition read apart from a description: a goal or an avoided condition given to a command
// or a library call, written as on a Goal line ("serviceUp, not dataLoss"), and read against a
// loaded instance's variables into the masks the loops test states with. Unlike a Goal line,
// which forgives, such a condition is read strictly: whatever is not a name, "not", "and" or a
// comma is an error.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

struct ConditionRead {
    // The condition's masks, which mean something only when there are no diagnostics.
    ConditionMasks masks;
    // Every error of the text, each of severity error, in the order of the text: the file is
    // empty and the line 0 (the text is no file), the column the 1-based byte column of the
    // word concerned in the text, or 0 for the text as a whole.
    std::vector<Diagnostic> diagnostics;

    bool ok() const { return diagnostics.empty(); }
};

// Names, each optionally after "not" (or "Not"), separated by commas or "and" (or "And"). A name
// must be one of the instance's variables that take part in states; "or" is refused, since a
// condition is a conjunction (alternatives are conditions of their own); so are a condition
// that contradicts itself and one that names no variable.
ConditionRead readCondition(std::string_view text, const TemporalInstance& instance);

// A fault of one of the conditions of a property: which condition (a goal or an avoided one,
// by its place among those given) and the error record of readCondition.
struct ConditionFault {
    bool avoided = false;
    std::size_t index = 0;
    Diagnostic diagnostic;
};

struct PropertyRead {
    // Meaningful only when there are no faults.
    Property property;
    // Every fault of the goals in their order, then of the avoided conditions.
    std::vector<ConditionFault> faults;

    bool ok() const { return faults.empty(); }
};

// The property of goals and avoided conditions given as texts (with no goal, the instance's
// goal), every text read by readCondition.
PropertyRead readProperty(const TemporalInstance& instance, const std::vector<std::string>& goals,
                          const std::vector<std::string>& avoided);

// The condition written back in the same form, which reads back to the same masks: the names
// required true, then those after "not", each in the order of their ids ("a, not b"). Empty for
// the empty condition.
std::string conditionText(const ConditionMasks& masks, const TemporalInstance& instance);

}  // namespace tempora
