#pragma once

// The stages every load goes through, shared by the loads that collect findings and those
// that do not: open the file, read its kept lines, parse them.

#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::detail {

// Opens a description file for reading; a directory, a path that cannot be opened or a file
// whose first read fails writes the reader's failure line to `diagnostics` and gives false.
bool openDescription(const std::filesystem::path& fileName, std::ifstream& inFile, std::ostream& diagnostics);

// Reads the non-empty lines (a carriage return before the line end dropped), echoing each;
// `lineNumbers`, when given, receives the file line number of each kept line.
void readNumberedLines(std::istream& in, std::vector<std::string>& linesOfDescription, std::vector<int>* lineNumbers,
                       std::ostream& echo);

// Parses kept lines into `instance`; with `diagnostics` (and the lines' numbers) the findings
// of the parse are appended to it.
bool parseLines(TemporalInstance& instance, const std::vector<std::string>& linesOfDescription,
                const std::vector<int>* lineNumbers, std::ostream& out, std::vector<Diagnostic>* diagnostics);

}  // namespace tempora::detail
