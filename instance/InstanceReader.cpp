// The description reader and the load entry: opening a file, reading its kept lines with
// their echo, and handing them to the parser.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "Loading.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/FileText.h"

namespace tempora {

namespace {

void writeCannotOpen(std::ostream& out) {
    endLine(out);
    out << "Cannot open this file!";
    endLine(out);
}

// Opens a description file; a file that cannot be read writes the reader's failure line.
bool openDescription(const std::filesystem::path& fileName, std::ifstream& in, std::ostream& diagnostics) {
    if (openForReading(fileName, in)) {
        writeCannotOpen(diagnostics);
        return false;
    }
    return true;
}

// Orders the records by place; a stable order, so that a finding and what follows from it at
// one place stay together.
void orderByPlace(std::vector<Diagnostic>& records, const std::string& file) {
    for (Diagnostic& record : records) {
        record.file = file;
    }
    std::stable_sort(records.begin(), records.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

// Reads and parses the description `in` holds; `file` names it in the records.
bool loadFrom(TemporalInstance& instance, std::istream& in, const LoadOptions& options, const std::string& file,
              LoadResult& result) {
    std::vector<std::string> linesOfDescription;
    std::vector<int> lineNumbers;
    detail::readNumberedLines(in, linesOfDescription, &lineNumbers, options.streams.echo);
    std::vector<Diagnostic>* records = options.collectDiagnostics ? &result.diagnostics : nullptr;
    const bool parsed = detail::parseDescription(instance, linesOfDescription, lineNumbers, options.streams.diagnostics,
                                                 records, options.collectDiagnostics ? &result.badIntervals : nullptr);
    orderByPlace(result.diagnostics, file);
    return parsed;
}

}  // namespace

namespace detail {

void readNumberedLines(std::istream& in, std::vector<std::string>& linesOfDescription, std::vector<int>* lineNumbers,
                       std::ostream& echo) {
    linesOfDescription.clear();
    if (lineNumbers != nullptr) {
        lineNumbers->clear();
    }
    std::string inputBuffer;
    int lineNumber = 0;
    // A last line without a line end after it is kept like any other.
    while (std::getline(in, inputBuffer)) {
        ++lineNumber;
        if (!inputBuffer.empty() && inputBuffer.back() == '\r') {
            inputBuffer.pop_back();
        }
        if (inputBuffer.empty()) {
            continue;
        }
        echo << "Line[" << linesOfDescription.size() << "] read:\t" << inputBuffer;
        endLine(echo);
        linesOfDescription.push_back(inputBuffer);
        if (lineNumbers != nullptr) {
            lineNumbers->push_back(lineNumber);
        }
    }
}

}  // namespace detail

LoadStreams LoadStreams::quiet() { return LoadStreams{discardStream(), discardStream()}; }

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
        result.loaded = loadFrom(*this, in, options, path->string(), result);
    } else if (const auto* text = std::get_if<std::string_view>(&source.from)) {
        std::istringstream in{std::string(*text)};
        result.loaded = loadFrom(*this, in, options, std::string(), result);
    } else {
        result.loaded = loadFrom(*this, *std::get<std::istream*>(source.from), options, std::string(), result);
    }
    return result;
}

bool TemporalInstance::readInstance(const char* instanceFileName, std::ostream& out) {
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

void TemporalInstance::readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                                             std::ostream& echo) const {
    detail::readNumberedLines(in, linesOfDescription, nullptr, echo);
}

}  // namespace tempora
