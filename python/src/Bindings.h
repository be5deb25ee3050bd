#pragma once

// The parts of the module `tempora._core`, each adding its functions and classes.

#include <pybind11/pybind11.h>

#include <vector>

#include "tempora/util/Diagnostic.h"

namespace tempora::python {

void bindInstances(pybind11::module_& module);
void bindRuns(pybind11::module_& module);
void bindPlans(pybind11::module_& module);

// Findings as tuples (file, line, column, severity, code, message, note), which the package
// turns into its Diagnostic records.
pybind11::list diagnosticTuples(const std::vector<Diagnostic>& findings);

}  // namespace tempora::python
