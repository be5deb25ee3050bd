#pragma once

// The solution text, on a stream or in a file, and the name of the solution file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tempora/plan/Solution.h"

namespace tempora {

// The solution text: the initial state, every step with its time point, rule and state, and
// the goal. A solution that cannot be replayed prints as not found.
void printSolution(const Solution& solution, std::ostream& out);

// Writes the solution text to the file, replacing it. False, with the complaint line on
// `out`, when the file cannot be opened for writing or the text does not all reach it.
bool writeSolution(const Solution& solution, const std::filesystem::path& fileName, std::ostream& out);
// The same for a file name given as characters; a null name cannot be opened.
bool writeSolution(const Solution& solution, const char* fileName, std::ostream& out);

// Derives the solution file name: "_Solution" before every '.', or "_SOLUTION" at the end
// when there is none. At most sourceLength characters of instanceFileName are read. A result
// that would not fit bufferSize characters (with its zero byte) is refused: the buffer holds
// an empty string and the result is false.
bool makeSolutionFileName(char* solutionFileName, std::size_t bufferSize, const char* instanceFileName,
                          int sourceLength);

// The same rule on a name of any length.
std::string solutionFileName(std::string_view instanceFileName);

}  // namespace tempora
