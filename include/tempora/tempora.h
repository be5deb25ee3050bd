#pragma once

// Everything the library offers: the instance model and its reader and reports, the lexical
// scanner, the simulation and its statistics, and the search planner with its solution
// report. The two programs' entry functions are not part of it.
#include "tempora/Version.h"
#include "tempora/instance/Event.h"
#include "tempora/instance/SystemState.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/planner/EventChains.h"
#include "tempora/planner/Planner.h"
#include "tempora/planner/SearchNode.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/SolutionReport.h"
#include "tempora/planner/Solver.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/QuietRun.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/simulation/Step.h"
#include "tempora/util/CharClass.h"
#include "tempora/util/Id.h"
#include "tempora/util/Output.h"
