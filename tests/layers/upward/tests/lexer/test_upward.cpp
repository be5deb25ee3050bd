// A lexer test that uses a helper of the instance layer and a planner header.
#include "Builders.h"

#include <gtest/gtest.h>
#include <tempora/planner/Planner.h>
