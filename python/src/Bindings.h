#pragma once

// The parts of the module `tempora._core`, each adding its functions and classes.

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "tempora/simulation/Sampling.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::python {

void bindInstances(pybind11::module_& module);
void bindRuns(pybind11::module_& module);
void bindEstimates(pybind11::module_& module);
void bindExact(pybind11::module_& module);
void bindPlans(pybind11::module_& module);

// The generator of its name, "sound" or "console"; ValueError for another.
Generator generatorOf(const std::string& name);

// The description's file name without its folders, as the pictures' titles give it.
std::string baseName(const std::string& file);

// Text for Python: the library's bytes read as UTF-8, a byte that is no UTF-8 replaced by
// U+FFFD, as tempora-cli's JSON documents replace it.
inline pybind11::str utf8(const std::string& text) {
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (decoded == nullptr) {
        throw pybind11::error_already_set();
    }
    return pybind11::reinterpret_steal<pybind11::str>(decoded);
}

// The text, or None.
inline pybind11::object utf8(const std::optional<std::string>& text) {
    return text ? pybind11::object(utf8(*text)) : pybind11::object(pybind11::none());
}

// Findings as tuples (file, line, column, severity, code, message, note), which the package
// turns into its Diagnostic records.
pybind11::list diagnosticTuples(const std::vector<Diagnostic>& findings);

}  // namespace tempora::python
