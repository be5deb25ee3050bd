#include "Lex.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <sstream>
#include <vector>

#include "CommandSupport.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/report/Json.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

void setUpLex(CLI::App& command, LexOptions& options) {
    command.description("print the lexical report of the file's lines");
    addFileArgument(command, options.fileName);
}

// The lines are read as every load reads them, then scanned alone: lex reports the tokens
// whatever the lines would make of an instance.
ExitCode runLex(const LexOptions& options, const CommandContext& context) {
    std::ifstream in;
    if (!openDescription(options.fileName, in, context.err)) {
        return ExitCode::failure;
    }
    std::vector<std::string> linesOfDescription;
    TemporalInstance().readDescriptionStream(in, linesOfDescription,
                                             context.common.verbose ? context.err : discardStream());
    LexScanner scanner;
    std::vector<TokenVector> tokenVectors;
    std::vector<CategoryVector> categoryVectors;
    // The scanner's messages are the reader's, for --verbose as the echo is.
    scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors,
                      context.common.verbose ? context.err : discardStream());
    std::ostringstream buffer;
    if (context.json()) {
        report::writeLexJson(tokenVectors, categoryVectors, buffer);
    } else {
        scanner.printLexicalInfo(tokenVectors, categoryVectors, buffer);
    }
    deliver(buffer, context.out);
    return ExitCode::done;
}

}  // namespace tempora::cli
