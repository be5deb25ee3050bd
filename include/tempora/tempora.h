#pragma once

// Everything the library offers: the instance model and its reader and reports, the lexical
// scanner, the simulation with its statistics, the timeline of a history, the goal curve and
// the exact probability, plans (their time points, the solution text and file, reading them
// back, validating them) and the search planner. The two programs' entry functions are not
// part of it.
#include "tempora/Version.h"
#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/Event.h"
#include "tempora/instance/SystemState.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/SearchNode.h"
#include "tempora/plan/Solution.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/Planner.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/Solver.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/simulation/Step.h"
#include "tempora/simulation/Timeline.h"
#include "tempora/util/CharClass.h"
#include "tempora/util/Id.h"
#include "tempora/util/Output.h"
#include "tempora/util/SystemMemory.h"
