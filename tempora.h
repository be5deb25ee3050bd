#pragma once

// Everything the library offers: the instance model and its reports, the lexical scanner,
// the simulation, the search planner and the two programs' entry functions.
#include "driver/Cli.h"
#include "driver/Console.h"
#include "instance/Event.h"
#include "instance/SystemState.h"
#include "instance/TemporalInstance.h"
#include "lexer/LexScanner.h"
#include "planner/SearchNode.h"
#include "planner/SearchPlan.h"
#include "simulation/RandomSource.h"
#include "simulation/Solver.h"
