#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Loading.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {

namespace {

void writeCannotOpen(std::ostream& out) {
    endLine(out);
    out << "Cannot open this file!";
    endLine(out);
}

// Loads with findings: parses, then gives the new records their file and orders them by place
// (a stable order, so that a finding and what follows from it at one place stay together).
bool parseCollecting(TemporalInstance& instance, std::istream& in, const LoadStreams& streams, const std::string& file,
                     std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> linesOfDescription;
    std::vector<int> lineNumbers;
    detail::readNumberedLines(in, linesOfDescription, &lineNumbers, streams.echo);
    const std::size_t firstNew = diagnostics.size();
    const bool parsed =
        detail::parseLines(instance, linesOfDescription, &lineNumbers, streams.diagnostics, &diagnostics);
    const auto begin = diagnostics.begin() + static_cast<std::ptrdiff_t>(firstNew);
    for (auto record = begin; record != diagnostics.end(); ++record) {
        record->file = file;
    }
    std::stable_sort(begin, diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return parsed;
}

}  // namespace

namespace detail {

bool openDescription(const std::filesystem::path& fileName, std::ifstream& inFile, std::ostream& diagnostics) {
    // A directory opens as a stream on some systems but holds no lines.
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) {
        writeCannotOpen(diagnostics);
        return false;
    }
    inFile.open(fileName);
    if (!inFile.is_open()) {
        writeCannotOpen(diagnostics);
        return false;
    }
    // Whatever cannot even be read from (the first read fails outright) is no file to us.
    inFile.peek();
    if (inFile.bad()) {
        writeCannotOpen(diagnostics);
        return false;
    }
    inFile.clear();
    return true;
}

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

bool TemporalInstance::readDescriptionFile(const char* fileName, std::vector<std::string>& linesOfDescription,
                                           std::ostream& out) const {
    if (fileName == nullptr) {
        writeCannotOpen(out);
        return false;
    }
    return readDescriptionFile(std::filesystem::path(fileName), linesOfDescription, LoadStreams{out, out});
}

bool TemporalInstance::readDescriptionFile(const std::filesystem::path& fileName,
                                           std::vector<std::string>& linesOfDescription,
                                           const LoadStreams& streams) const {
    std::ifstream inFile;
    if (!detail::openDescription(fileName, inFile, streams.diagnostics)) {
        return false;
    }
    readDescriptionStream(inFile, linesOfDescription, streams.echo);
    return true;
}

void TemporalInstance::readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                                             std::ostream& echo) const {
    detail::readNumberedLines(in, linesOfDescription, nullptr, echo);
}

bool TemporalInstance::readInstance(const std::filesystem::path& instanceFileName, const LoadStreams& streams,
                                    std::vector<Diagnostic>& diagnostics) {
    std::ifstream inFile;
    if (!detail::openDescription(instanceFileName, inFile, streams.diagnostics)) {
        diagnostics.push_back(
            Diagnostic{instanceFileName.string(), 0, 0, Severity::error, "unreadable", "cannot read this file", ""});
        return false;
    }
    return parseCollecting(*this, inFile, streams, instanceFileName.string(), diagnostics);
}

bool TemporalInstance::readInstanceFromStream(std::istream& in, const LoadStreams& streams,
                                              std::vector<Diagnostic>& diagnostics) {
    return parseCollecting(*this, in, streams, std::string(), diagnostics);
}

bool TemporalInstance::readInstanceFromString(std::string_view description, const LoadStreams& streams,
                                              std::vector<Diagnostic>& diagnostics) {
    std::istringstream in{std::string(description)};
    return readInstanceFromStream(in, streams, diagnostics);
}

}  // namespace tempora
