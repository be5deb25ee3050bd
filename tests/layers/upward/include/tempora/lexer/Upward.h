#pragma once
// A public lexer header that includes a private simulation header.
#include "simulation/TimePointDrawing.h"
