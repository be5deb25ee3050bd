#pragma once

// A temporal instance: variables, initial state, goal and events, and the forgiving reader
// that loads one from a description. Loading never throws; whatever it has to say goes to
// the streams it is given, and, when asked for, into Diagnostic records.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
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

// What a load reads: a description file by its path, a description's text, or an open
// stream read to its end. The text and the stream must outlive the load.
struct LoadSource {
    using From = std::variant<std::filesystem::path, std::string_view, std::istream*>;
    From from;

    static LoadSource file(const std::filesystem::path& path) {
        return LoadSource{From(std::in_place_type<std::filesystem::path>, path)};
    }
    static LoadSource text(std::string_view description) {
        return LoadSource{From(std::in_place_type<std::string_view>, description)};
    }
    static LoadSource stream(std::istream& in) { return LoadSource{From(std::in_place_type<std::istream*>, &in)}; }
};

struct LoadOptions {
    LoadStreams streams = LoadStreams::quiet();
    // Whether the load also records every place where the reader passed over, defaulted,
    // dropped or re-read something (docs/cli.md, "check", lists the codes).
    bool collectDiagnostics = false;
};

// A bad-interval finding of a load as data: the event whose interval does not begin before it
// ends, by its name and its bounds as read, and the place of the interval on its Event line,
// which is the line and column of the finding's Diagnostic record. (An event's id is its place
// after the events are sorted by start, which the finding does not know.)
struct IntervalFinding {
    std::string event;
    double earliest = 0.0;
    double latest = 0.0;
    int line = 0;
    int column = 0;

    bool reversed() const { return latest < earliest; }
};

// How a use takes an interval whose two ends are one time point.
enum class IntervalPoints : std::uint8_t {
    refused,    // the depth-first planner needs an interval that begins before it ends
    fixedTimes  // a run's event at that time, as the simulation and the timed search take it
};

struct LoadResult {
    // False when the file cannot be read; the instance is then unchanged.
    bool loaded = false;
    // With LoadOptions::collectDiagnostics, the records of the load ordered by line and
    // column; those of a file carry its path as given, those of a text or stream an empty
    // file name. A file that cannot be read gives one error record, code unreadable, at
    // line 0. The instance and every byte written to the streams are those of the same load
    // without records.
    std::vector<Diagnostic> diagnostics;
    // With LoadOptions::collectDiagnostics, every bad-interval record of `diagnostics` as data,
    // in the order of the Event lines.
    std::vector<IntervalFinding> badIntervals;
    // With LoadOptions::collectDiagnostics, the lines read as Goal lines or meant as one (a
    // misspelt or lone Goal), in file order: what a finding on one of them is about is the goal.
    std::vector<int> goalLines;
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

    // Loads a description into this instance, which it empties first, unless the file
    // cannot be read.
    LoadResult load(const LoadSource& source, const LoadOptions& options = {});

    // The console dialogue's load: a description file, its echo and every message to `out`.
    // False (and the instance unchanged) when the name is null or the file cannot be read.
    bool readInstance(const char* instanceFileName, std::ostream& out);

    // Opens the file, echoes every non-empty line and returns the kept lines. A null name, a
    // directory or a path that cannot be opened writes the reader's failure line and returns
    // false.
    bool readDescriptionFile(const char* fileName, std::vector<std::string>& linesOfDescription,
                             std::ostream& out) const;
    // The same reading from an open stream (always succeeds).
    void readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                               std::ostream& echo) const;

    void printInstance(std::ostream& out) const;

    // One line for every event whose interval does not begin strictly before it ends.
    bool checkTimeIntervals(std::ostream& out) const;
    // The same lines where `points` is IntervalPoints::fixedTimes only for the intervals that
    // end before they begin: a one-point interval is then an event at a fixed time.
    bool checkTimeIntervals(std::ostream& out, IntervalPoints points) const;
};

}  // namespace tempora
