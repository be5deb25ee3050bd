#pragma once

#include <istream>

#include "instance/Event.h"

namespace tempora {

// Where a load writes: the echo of the kept lines, and every other message of the load
// (unknown tokens, bound messages, id checks, the reader's failure line).
struct LoadStreams {
    std::ostream& echo;
    std::ostream& diagnostics;
};

class TemporalInstance {
public:
    SystemState initialState;
    ConditionSet goal;
    VarNameToIdMap mapVarNameToVarId;
    VarIdToNameMap mapVarIdToVarName;
    std::vector<Event> vectOfEvents;

    // Opens the file, echoes every non-empty line and returns the kept lines. A directory or
    // a path that cannot be opened writes the reader's failure line and returns false.
    bool readDescriptionFile(const char* fileName, std::vector<std::string>& linesOfDescription,
                             std::ostream& out = std::cout) const;
    bool readDescriptionFile(const char* fileName, std::vector<std::string>& linesOfDescription,
                             const LoadStreams& streams) const;
    // The same reading from an open stream (always succeeds).
    void readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                               std::ostream& echo) const;

    // Loads a description file into this instance; false (and the instance unchanged) when
    // the file cannot be read.
    bool readInstance(const char* instanceFileName, std::ostream& out = std::cout);
    bool readInstance(const char* instanceFileName, const LoadStreams& streams);
    // Loads a description held in a stream or a string.
    bool readInstanceFromStream(std::istream& in, const LoadStreams& streams);
    bool readInstanceFromString(const std::string& description, const LoadStreams& streams);
    // Parses lines already read; the common last stage of every load.
    bool parseDescription(const std::vector<std::string>& linesOfDescription, std::ostream& out = std::cout);

    void printInstance(std::ostream& out = std::cout) const;

    // One line for every event whose interval does not begin strictly before it ends.
    bool checkTimeIntervals(std::ostream& out = std::cout) const;
};

}  // namespace tempora
