#pragma once
// A test helper of the instance layer.
#include "tempora/instance/Event.h"
