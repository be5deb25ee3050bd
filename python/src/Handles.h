#pragma once

// What the module hands to Python: an instance with the text it was loaded from, and a plan
// over one instance. Both share the instance, so that a plan outlives the Instance object it
// came from.

#include <memory>
#include <optional>
#include <string>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/Validate.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::python {

struct InstanceHandle {
    std::shared_ptr<const TemporalInstance> instance;
    std::string file;        // as given to load; "<string>" for loads
    std::string text;        // the description as read, for check
    FindingCounts findings;  // of its load, for the JSON documents of it
};

// How a plan came to be, for its JSON document.
struct PlanOrigin {
    bool found = true;      // the plan holds steps to carry out: read, or found by the search
    bool searched = false;  // by the planner; otherwise read from a text
    bool limitReached = false;
    double seconds = 0.0;
    unsigned long long nodes = 0;
    // The reading in which the search's plans hold; none for a plan read from a text.
    std::optional<ValidationReading> reading;
};

struct PlanHandle {
    std::shared_ptr<const TemporalInstance> instance;
    std::string instanceFile;
    Plan plan;
    PlanOrigin origin;
    FindingCounts findings;  // of the instance's load
};

}  // namespace tempora::python
