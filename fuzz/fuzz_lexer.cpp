// Fuzz target: the line scanner and the categorizer on arbitrary bytes, then the lexical
// report of what they produced.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/lexer/LexScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tempora::LexScanner scanner;
    std::ostringstream out;

    // The whole input as one line (it ends at its first NUL byte) ...
    std::vector<tempora::TokenVector> tokenVectors(1);
    std::vector<tempora::CategoryVector> categoryVectors(1);
    scanner.tokenize(bytes, tokenVectors[0]);
    scanner.categorize(tokenVectors[0], categoryVectors[0], out);
    if (tokenVectors[0].size() != categoryVectors[0].size()) {
        __builtin_trap();
    }
    // ... and split at line feeds, as a description's lines, NUL bytes kept inside.
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(bytes);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    std::vector<tempora::TokenVector> lineTokens;
    std::vector<tempora::CategoryVector> lineCategories;
    scanner.scanLines(lines, lineTokens, lineCategories, out);
    if (lineTokens.size() != lines.size() || lineCategories.size() != lines.size()) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lineTokens[i].size() != lineCategories[i].size()) {
            __builtin_trap();
        }
        for (const std::string& token : lineTokens[i]) {
            if (token.empty()) {
                __builtin_trap();  // the scanner never yields an empty token
            }
        }
    }

    scanner.printLexicalInfo(tokenVectors, categoryVectors, out);
    scanner.printLexicalInfo(lineTokens, lineCategories, out);
    return 0;
}
