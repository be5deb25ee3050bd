#pragma once

// The stages of every load, private to the instance layer: take the description's text
// whole, walk its kept lines, then parse them one at a time. Nothing of a line outlives its
// turn, so that a load holds the text, the instance and the findings, and little more.

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::detail {

// A line the reader keeps: not empty once a carriage return before its line end is dropped.
struct KeptLine {
    std::string_view text;
    // The line's number in the file, blank lines counted, from 1.
    int number = 0;
    // The count of kept lines before it.
    std::size_t index = 0;
};

// The kept lines of a text, in order: lines end at a line feed, and a last line without one
// is kept like any other.
class KeptLines {
public:
    explicit KeptLines(std::string_view text) : rest(text) {}

    // The next kept line into `line`; false once there is none.
    bool next(KeptLine& line);

private:
    std::string_view rest;
    bool atEnd = false;
    int number = 0;
    std::size_t kept = 0;
};

// The counts of the kept lines that start with an Event line's word and with a then line's:
// bounds of the events a load keeps, for the room it takes at once.
struct EventLines {
    std::size_t event = 0;
    std::size_t then = 0;
};
EventLines countEventLines(std::string_view text);

// Appends everything `in` holds from where it stands to `text` in large pieces, with room for
// the whole when the stream can tell its size; a stream that is not good gives nothing. The
// stream is left at its end, as a loop of getline leaves it.
void readAll(std::istream& in, std::string& text);

// Whatever is written to `out` is lost: it has no buffer. Work that only writes to such a
// stream may be left out.
inline bool keepsNothing(const std::ostream& out) { return out.rdbuf() == nullptr; }

// Writes every kept line to `echo` as "Line[INDEX] read:\tLINE".
void echoKeptLines(std::string_view text, std::ostream& echo);

// Empties `instance` and parses the kept lines of `text` into it, writing every message of
// the parse to `out`: first what the scanner says of every line, then what the parser says.
// With `findings`, the findings of the parse are appended to its diagnostics, placed by file
// line and token column, in the order the parse makes them, with the bad-interval findings as
// data and the lines of the goal.
void parseDescription(TemporalInstance& instance, std::string_view text, std::ostream& out, LoadResult* findings);

}  // namespace tempora::detail
