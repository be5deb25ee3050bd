// The description reader and the load entry: opening a file, reading its kept lines with
// their echo, and handing them to the parser.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <variant>

#include "Loading.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/CharClass.h"
#include "tempora/util/FileText.h"

namespace tempora {

namespace {

// Brings a description from a path, a stream or a ready text into one block of memory, echoes its
// non-empty lines and hands the block to the parser. A path is opened first and then takes the
// same way as a caller's stream; both end where a ready text starts, in loadText. The echo, the
// event count and the list of lines all walk the text through KeptLines, so they agree on which
// lines count. The echo is finished before parsing begins, so findings come after it when both go
// to one stream.
void writeCannotOpen(std::ostream& out) {
    endLine(out);
    out << "Cannot open this file!";
    endLine(out);
}

// Opens a description file; a file that cannot be read writes the reader's failure line.
bool openDescription(const std::filesystem::path& fileName, std::ifstream& in, std::ostream& diagnostics) {
    // openForReading tests true on failure, so this function turns the sense round: true here
    // means that the stream can be read.
    if (openForReading(fileName, in)) {
        writeCannotOpen(diagnostics);
        return false;
    }
    return true;
}

// Orders the records by place; a stable order, so that a finding and what follows from it at
// one place stay together.
void orderByPlace(std::vector<Diagnostic>& records, const std::string& file) {
    // The name goes on every record in the list, so the list must hold findings of this load
    // alone; load passes a fresh result.
    for (Diagnostic& record : records) {
        record.file = file;
    }
    // Findings do not arrive in file order: an If line without a then line is noticed only later,
    // and undeclared names only at the end.
    std::stable_sort(records.begin(), records.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

// Echoes and parses a description's text; `file` names it in the records.
void loadText(TemporalInstance& instance, std::string_view text, const LoadOptions& options, const std::string& file,
              LoadResult& result) {
    if (!detail::keepsNothing(options.streams.echo)) {
        detail::echoKeptLines(text, options.streams.echo);
    }
    detail::parseDescription(instance, text, options.streams.diagnostics,
                             options.collectDiagnostics ? &result : nullptr);
    // Sorting has to wait for the parse to end, because the collector remembers by index where its
    // own records begin.
    orderByPlace(result.diagnostics, file);
}

void loadStream(TemporalInstance& instance, std::istream& in, const LoadOptions& options, const std::string& file,
                LoadResult& result) {
    std::string text;
    detail::readAll(in, text);
    loadText(instance, text, options, file, result);
}

}  // namespace

namespace detail {

// Cuts off one line per call and skips empty ones. In "a\n\nb" the number of b is two above that
// of a, but its index only one above. The views point into the caller's text, which must outlive
// them.
bool KeptLines::next(KeptLine& line) {
    while (!atEnd) {
        const std::size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        // Without a further line end this is the last piece; if it has text it is still given out,
        // and atEnd stops the next call.
        if (end == std::string_view::npos) {
            atEnd = true;
            rest = {};
            if (text.empty()) {
                return false;  // the text ends with a line end, or is empty
            }
        } else {
            rest.remove_prefix(end + 1);
        }
        ++number;
        // Dropping one '\r' makes "\r\n" files give the same lines; a line holding only '\r'
        // becomes empty and is skipped, though counted.
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (!text.empty()) {
            line = KeptLine{text, number, kept++};
            return true;
        }
    }
    return false;
}

namespace {

// Whether the first token of a kept line, which starts at `start`, is `word`: no byte that
// joins a word follows it.
bool firstWordIs(std::string_view line, std::size_t start, std::string_view word) {
    // Needs start to be at most line.size(), or the unsigned difference wraps; countEventLines
    // passes one past a character it has found.
    if (line.size() - start < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (line[start + k] != word[k]) {
            return false;
        }
    }
    const std::size_t after = start + word.size();
    if (after == line.size()) {
        return true;
    }
    // "Event1" and "then.x" are longer words and do not match, while "Event," does.
    const unsigned char next = static_cast<unsigned char>(line[after]);
    return !isAsciiAlnum(next) && next != '.';
}

}  // namespace

// Looks only at the first word, without scanning tokens, and varies only the case of its first
// letter: "EVENT" is not counted. A bare "Event" is counted, although kindOfLine wants two tokens.
EventLines countEventLines(std::string_view text) {
    EventLines counts;
    KeptLine line;
    for (KeptLines lines(text); lines.next(line);) {
        const std::string_view words = line.text;
        std::size_t start = 0;
        while (start < words.size() && isAsciiSpace(static_cast<unsigned char>(words[start]))) {
            ++start;
        }
        if (start == words.size()) {
            continue;
        }
        switch (words[start]) {
            case 'E':
            case 'e':
                counts.event += firstWordIs(words, start + 1, "vent") ? 1 : 0;
                break;
            case 't':
            case 'T':
                counts.then += firstWordIs(words, start + 1, "hen") ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return counts;
}

// Appends the rest of the stream to text, keeping what text held before.
void readAll(std::istream& in, std::string& text) {
    std::streambuf* buffer = in.rdbuf();
    if (!in.good() || buffer == nullptr) {
        in.setstate(std::ios::failbit);
        return;
    }
    constexpr std::size_t PIECE = std::size_t{1} << 16;
    // A file tells its size: the text then takes its room once.
    const std::streamoff here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streamoff end = here < 0 ? here : std::streamoff(buffer->pubseekoff(0, std::ios::end, std::ios::in));
    if (here >= 0 && end >= here && std::streamoff(buffer->pubseekpos(here, std::ios::in)) == here) {
        // The extra piece leaves room for the last, empty read: a file of 100000 bytes reserves
        // 165536, just what that read asks for, so the text need not grow again.
        text.reserve(text.size() + static_cast<std::size_t>(end - here) + PIECE);
    }
    std::size_t size = text.size();
    for (;;) {
        // The text is kept longer than its content so that sgetn has a full piece to write into;
        // size holds the true length until the final trim.
        text.resize(std::max(text.capacity(), size + PIECE));
        const std::streamsize got = buffer->sgetn(text.data() + size, static_cast<std::streamsize>(PIECE));
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    // Leaves the stream as a loop of line reads would at its end.
    in.setstate(std::ios::eofbit | std::ios::failbit);
}

void echoKeptLines(std::string_view text, std::ostream& echo) {
    KeptLine line;
    for (KeptLines lines(text); lines.next(line);) {
        echo << "Line[" << line.index << "] read:\t" << line.text;
        endLine(echo);
    }
}

}  // namespace detail

LoadStreams LoadStreams::quiet() { return LoadStreams{discardStream(), discardStream()}; }

// Only a path that cannot be opened gives loaded as false; findings in the text, even errors, do
// not change it. A stream source must hold a non-null pointer.
LoadResult TemporalInstance::load(const LoadSource& source, const LoadOptions& options) {
    LoadResult result;
    if (const auto* path = std::get_if<std::filesystem::path>(&source.from)) {
        std::ifstream in;
        if (!openDescription(*path, in, options.streams.diagnostics)) {
            if (options.collectDiagnostics) {
                result.diagnostics.push_back(Diagnostic{path->string(), 0, 0,
                                                        defaultSeverity(DiagnosticCode::unreadable),
                                                        DiagnosticCode::unreadable, "cannot read this file", ""});
            }
            return result;
        }
        loadStream(*this, in, options, path->string(), result);
    } else if (const auto* text = std::get_if<std::string_view>(&source.from)) {
        loadText(*this, *text, options, std::string(), result);
    } else {
        loadStream(*this, *std::get<std::istream*>(source.from), options, std::string(), result);
    }
    result.loaded = true;
    return result;
}

bool TemporalInstance::readInstance(const char* instanceFileName, std::ostream& out) {
    // A null pointer must be caught here, before a path is made from it.
    if (instanceFileName == nullptr) {
        writeCannotOpen(out);
        return false;
    }
    return load(LoadSource::file(instanceFileName), LoadOptions{LoadStreams{out, out}, false}).loaded;
}

bool TemporalInstance::readDescriptionFile(const char* fileName, std::vector<std::string>& linesOfDescription,
                                           std::ostream& out) const {
    if (fileName == nullptr) {
        writeCannotOpen(out);
        return false;
    }
    std::ifstream in;
    if (!openDescription(fileName, in, out)) {
        return false;
    }
    readDescriptionStream(in, linesOfDescription, out);
    return true;
}

// Replaces the list's old content; when readDescriptionFile cannot open its file, this is not
// reached and the old lines stay. Each line is copied, as the views end with the local text.
void TemporalInstance::readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                                             std::ostream& echo) const {
    linesOfDescription.clear();
    std::string text;
    detail::readAll(in, text);
    detail::echoKeptLines(text, echo);
    detail::KeptLine line;
    for (detail::KeptLines lines(text); lines.next(line);) {
        linesOfDescription.emplace_back(line.text);
    }
}

}  // namespace tempora
