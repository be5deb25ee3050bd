// The extension module of the package `tempora`: the library's loading, runs, estimates,
// exact probability, planner, plan forms and pictures, for the package's Python classes
// (python/tempora/), which give them their manners. Results cross as plain Python values
// (Values.h) that fill the package's records, never as documents to parse; the documents and
// pictures the package hands on are the library's, as tempora-cli writes them.
#include <pybind11/pybind11.h>

#include <utility>

#include "Bindings.h"
#include "tempora/Version.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/util/ThreadCount.h"
#include "tempora/util/ThreadReserve.h"
#include "tempora/util/WholeRange.h"

PYBIND11_MODULE(_core, module) {
    module.doc() = "The C++ core of the tempora package; use the package `tempora`, not this module.";
    module.attr("__version__") = tempora::TEMPORA_VERSION;
    // The ranges of the settings the package checks, as (low, high).
    for (const auto& [name, range] :
         {std::pair{"SCALE_RANGE", tempora::SCALE_RANGE}, std::pair{"SEED_RANGE", tempora::SEED_RANGE},
          std::pair{"JOBS_RANGE", tempora::JOBS_RANGE}}) {
        module.attr(name) = pybind11::make_tuple(range.low, range.high);
    }
    tempora::python::bindInstances(module);
    tempora::python::bindRuns(module);
    tempora::python::bindEstimates(module);
    tempora::python::bindExact(module);
    tempora::python::bindPlans(module);
    // The threads the library keeps between computations are ended when the interpreter exits,
    // so that none is left waiting on a module that goes away.
    module.def("shutdown_threads", &tempora::shutDownThreads, pybind11::call_guard<pybind11::gil_scoped_release>(),
               "Ends the threads tempora keeps between computations; a later one starts them afresh.");
    pybind11::module_::import("atexit").attr("register")(module.attr("shutdown_threads"));
}
