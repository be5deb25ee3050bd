// Loading a description, its findings, its records and its report. A load is the library's
// load for use (loadDescription), as tempora-cli's: the same refusals, the same findings, the
// same instance.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Bindings.h"
#include "Handles.h"
#include "Values.h"
#include "tempora/instance/DescriptionLoad.h"
#include "tempora/util/Diagnostic.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

// Loads the kept text again into a scratch instance that is dropped on return, so the shared const
// instance of the handle is not touched. The findings are returned whether or not that load
// succeeds.
std::vector<Diagnostic> findingsOf(const std::string& text, const std::string& file) {
    TemporalInstance scratch;
    std::vector<Diagnostic> findings =
        scratch.load(LoadSource::text(text), {.streams = LoadStreams::quiet(), .collectDiagnostics = true}).diagnostics;
    // The load saw only a text source, so each finding is given the file name that the handle was
    // loaded under.
    for (Diagnostic& finding : findings) {
        finding.file = file;
    }
    return findings;
}

// (instance or None, findings): every finding of check, and the instance unless the library's
// decision for a use refuses it (`lenient`: never).
py::tuple load(const py::bytes& data, const std::string& file, bool lenient) {
    // Copies the bytes while the GIL is still held, since the block below must not touch a Python
    // object. Embedded null bytes are kept.
    std::string text = data;
    DescriptionLoad loaded;
    {
        // Lets other Python threads run during the load. The GIL is taken back at the end of the
        // block, also when an exception leaves it, before diagnosticTuples builds its list.
        const py::gil_scoped_release release;
        std::istringstream in(text);
        loaded = loadDescription(in, file, LoadStreams::quiet(), DescriptionUse{.lenient = lenient});
    }
    py::list findings = diagnosticTuples(loaded.found.findings);
    // A refusal is not an exception: the caller gets None in place of the instance, together with
    // the findings that explain it.
    if (!loaded.instance) {
        return py::make_tuple(py::none(), findings);
    }
    // The initializers follow the field order of InstanceHandle. The stream read its own copy of
    // the text, so the string is still whole and can be moved here; nothing may use it or
    // loaded.instance afterwards.
    InstanceHandle handle{std::make_shared<const TemporalInstance>(std::move(*loaded.instance)), file, std::move(text),
                          countFindings(loaded.found.findings)};
    return py::make_tuple(py::cast(std::move(handle)), findings);
}

// (variable names in id order, initial state, goal, events), the events as (id, name,
// earliest, latest, rules) and a rule as (if, then) conditions.
py::tuple instanceRecords(const InstanceHandle& handle) {
    // The result is built anew on each call from plain values, so changing it in Python leaves the
    // shared instance as it was.
    const TemporalInstance& instance = *handle.instance;
    py::list variables;
    for (const auto& entry : instance.mapVarIdToVarName) {
        variables.append(utf8(entry.second));
    }
    py::list events;
    // An event's id is its position in the vector, so the third event gets id 2; reordering or
    // skipping events here would change the ids that Python sees.
    for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
        const Event& event = instance.vectOfEvents[i];
        py::list rules;
        for (const CausalRule& rule : event.vectOfCausalRules) {
            rules.append(py::make_tuple(conditionsOf(instance, rule.preConditions),
                                        conditionsOf(instance, rule.postConditions)));
        }
        events.append(py::make_tuple(i, utf8(event.name), timePoint(event.earliestTimePoint),
                                     timePoint(event.latestTimePoint), rules));
    }
    return py::make_tuple(variables, stateOf(instance, instance.initialState), conditionsOf(instance, instance.goal),
                          events);
}

py::str instanceReport(const InstanceHandle& handle) {
    std::ostringstream out;
    handle.instance->printInstance(out);
    return utf8(out.str());
}

}  // namespace

// The tuples are read by position, so the order must stay as Bindings.h gives it. Text goes
// through utf8 because pybind11's own string conversion throws on bytes that are not UTF-8. No
// findings give an empty list.
py::list diagnosticTuples(const std::vector<Diagnostic>& findings) {
    py::list tuples;
    for (const Diagnostic& finding : findings) {
        tuples.append(py::make_tuple(utf8(finding.file), finding.line, finding.column, severityName(finding.severity),
                                     std::string(codeText(finding.code)), utf8(finding.message), utf8(finding.note)));
    }
    return tuples;
}

// The class has no constructor for Python, so a handle comes from load. It must be registered
// before load is called, because py::cast there needs the type. The text is given as bytes,
// unchanged, where the file name is decoded.
void bindInstances(py::module_& module) {
    py::class_<InstanceHandle>(module, "Instance", "A loaded description (the package's Instance holds one).")
        .def_property_readonly("file", [](const InstanceHandle& handle) { return utf8(handle.file); })
        .def_property_readonly("text", [](const InstanceHandle& handle) { return py::bytes(handle.text); })
        .def("records", &instanceRecords, "(variables, initial state, goal, events) as plain values.")
        .def("report", &instanceReport, "The text of `tempora-cli show`.")
        .def(
            "check",
            [](const InstanceHandle& handle) { return diagnosticTuples(findingsOf(handle.text, handle.file)); },
            "The findings of `tempora-cli check`, as tuples.");
    module.def("load", &load, py::arg("data"), py::arg("file"), py::arg("lenient") = false,
               "Loads a description's bytes as tempora-cli does: (instance or None, findings).");
}

}  // namespace tempora::python
