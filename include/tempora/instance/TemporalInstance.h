#pragma once

// A temporal instance: variables, initial state, goal and events, and the forgiving reader
// that loads one from a description. Loading never throws; whatever it has to say goes to
// the streams it is given.

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/instance/Event.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

// Where a load writes: the echo of the kept lines, and every other message of the load
// (unknown tokens, bound messages, id checks, the reader's failure line).
struct LoadStreams {
    std::ostream& echo;
    std::ostream& diagnostics;

    // Streams that take everything and keep nothing: a load that says nothing.
    static LoadStreams quiet();
};

class TemporalInstance {
public:
    SystemState initialState;
    ConditionSet goal;
    VarNameToIdMap mapVarNameToVarId;
    VarIdToNameMap mapVarIdToVarName;
    std::vector<Event> vectOfEvents;

    const Event& event(EventId id) const { return vectOfEvents[id.index()]; }
    bool hasEvent(EventId id) const { return id.index() < vectOfEvents.size(); }

    // Opens the file, echoes every non-empty line and returns the kept lines. A null name, a
    // directory or a path that cannot be opened writes the reader's failure line and returns
    // false.
    bool readDescriptionFile(const char* fileName, std::vector<std::string>& linesOfDescription,
                             std::ostream& out) const;
    bool readDescriptionFile(const std::filesystem::path& fileName, std::vector<std::string>& linesOfDescription,
                             const LoadStreams& streams) const;
    // The same reading from an open stream (always succeeds).
    void readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                               std::ostream& echo) const;

    // Loads a description file into this instance; false (and the instance unchanged) when
    // the file cannot be read.
    bool readInstance(const char* instanceFileName, std::ostream& out);
    bool readInstance(const std::filesystem::path& instanceFileName, const LoadStreams& streams);
    // Loads a description held in a stream or a string.
    bool readInstanceFromStream(std::istream& in, const LoadStreams& streams);
    bool readInstanceFromString(std::string_view description, const LoadStreams& streams);
    // The same loads, which also append to `diagnostics` a record of every place where the
    // reader passed over, defaulted, dropped or re-read something (README, "tempora-cli
    // check", lists the codes), ordered by line and column. The instance and every byte
    // written to the streams are those of the load without records; the records are made by
    // the same parse, at the places where it decides. Records of a file carry its name, those
    // of a stream or string an empty one. A file that cannot be read gives false and one error
    // record, code "unreadable", at line 0.
    bool readInstance(const std::filesystem::path& instanceFileName, const LoadStreams& streams,
                      std::vector<Diagnostic>& diagnostics);
    bool readInstanceFromStream(std::istream& in, const LoadStreams& streams, std::vector<Diagnostic>& diagnostics);
    bool readInstanceFromString(std::string_view description, const LoadStreams& streams,
                                std::vector<Diagnostic>& diagnostics);
    // Parses lines already read; the common last stage of every load.
    bool parseDescription(const std::vector<std::string>& linesOfDescription, std::ostream& out);

    void printInstance(std::ostream& out) const;

    // One line for every event whose interval does not begin strictly before it ends.
    bool checkTimeIntervals(std::ostream& out) const;
};

}  // namespace tempora
