#pragma once

// The stages of every load, private to the instance layer: read the kept lines of a stream,
// then parse them.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::detail {

// Reads the non-empty lines (a carriage return before the line end dropped), echoing each;
// `lineNumbers`, when given, receives the file line number of each kept line.
void readNumberedLines(std::istream& in, std::vector<std::string>& linesOfDescription, std::vector<int>* lineNumbers,
                       std::ostream& echo);

// Empties `instance` and parses kept lines into it, writing every message of the parse to
// `out`. With `records`, the findings of the parse are appended to it, placed by
// `lineNumbers` (the file line of every kept line) and the token columns, in the order the
// parse makes them; with `badIntervals` also, the bad-interval findings as data. False only
// when the scanner's results do not match the lines.
bool parseDescription(TemporalInstance& instance, const std::vector<std::string>& linesOfDescription,
                      const std::vector<int>& lineNumbers, std::ostream& out, std::vector<Diagnostic>* records,
                      std::vector<IntervalFinding>* badIntervals = nullptr);

}  // namespace tempora::detail
