#include <filesystem>
#include <fstream>
#include <system_error>

#include "tempora/instance/TemporalInstance.h"

namespace tempora {

namespace {

void writeCannotOpen(std::ostream& out) {
    endLine(out);
    out << "Cannot open this file!";
    endLine(out);
}

}  // namespace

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
    // A directory opens as a stream on some systems but holds no lines.
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) {
        writeCannotOpen(streams.diagnostics);
        return false;
    }
    std::ifstream inFile(fileName);
    if (!inFile.is_open()) {
        writeCannotOpen(streams.diagnostics);
        return false;
    }
    // Whatever cannot even be read from (the first read fails outright) is no file to us.
    inFile.peek();
    if (inFile.bad()) {
        writeCannotOpen(streams.diagnostics);
        return false;
    }
    inFile.clear();
    readDescriptionStream(inFile, linesOfDescription, streams.echo);
    return true;
}

void TemporalInstance::readDescriptionStream(std::istream& in, std::vector<std::string>& linesOfDescription,
                                             std::ostream& echo) const {
    linesOfDescription.clear();
    std::string inputBuffer;
    // A last line without a line end after it is kept like any other.
    while (std::getline(in, inputBuffer)) {
        if (!inputBuffer.empty() && inputBuffer.back() == '\r') {
            inputBuffer.pop_back();
        }
        if (inputBuffer.empty()) {
            continue;
        }
        echo << "Line[" << linesOfDescription.size() << "] read:\t" << inputBuffer;
        endLine(echo);
        linesOfDescription.push_back(inputBuffer);
    }
}

}  // namespace tempora
