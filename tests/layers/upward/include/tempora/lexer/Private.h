#pragma once
// A public header that includes a private one, which is not installed.
#include "Detail.h"
