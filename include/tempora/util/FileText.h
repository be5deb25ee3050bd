#pragma once

// Opening the files a user names: one place that tells why a file cannot be read.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace tempora {

// Opens `fileName` in `in` (binary, so that line ends reach the reader as they are) and
// returns nothing, or the reason it cannot be read: "no such file", "it is a folder", "it
// cannot be opened" or "it cannot be read" (the first read fails outright).
inline std::optional<std::string> openForReading(const std::filesystem::path& fileName, std::ifstream& in) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::string("no such file");
    }
    // A folder opens as a stream on some systems but holds no lines.
    if (status.type() == std::filesystem::file_type::directory) {
        return std::string("it is a folder");
    }
    in.open(fileName, std::ios::binary);
    if (!in.is_open()) {
        return std::string("it cannot be opened");
    }
    in.peek();
    if (in.bad()) {
        return std::string("it cannot be read");
    }
    in.clear();
    return std::nullopt;
}

// The whole file's bytes, or nothing when it cannot be read (see openForReading for why).
inline std::optional<std::string> readWholeFile(const std::filesystem::path& fileName) {
    std::ifstream in;
    if (openForReading(fileName, in)) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace tempora
