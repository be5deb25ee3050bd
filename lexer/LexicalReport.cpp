/*
 * Prints the tokens of each scanned line beside their category names, pairing the two sets of
 * vectors by index and stopping with a message when their sizes differ.
 */
#include "tempora/lexer/LexScanner.h"

#include "tempora/util/Output.h"

namespace tempora {

void LexScanner::printLexicalInfo(const std::vector<TokenVector>& tokenVectors,
                                  const std::vector<CategoryVector>& categoryVectors, std::ostream& out) const {
    // Both outer vectors are read with the same index below, so nothing is printed from them
    // unless they are equally long.
    if (tokenVectors.size() != categoryVectors.size()) {
        out << "# of token vectors inconsistent with # of category vectors.";
        endLine(out);
        return;
    }
    for (std::size_t i = 0; i < tokenVectors.size(); ++i) {
        const TokenVector& tokenVect = tokenVectors[i];
        const CategoryVector& categoryVect = categoryVectors[i];
        // Checked line by line, so the blocks of earlier lines are already printed when this stops
        // the report. The line number shown counts from 0.
        if (tokenVect.size() != categoryVect.size()) {
            out << "Line " << i << ": # of tokens inconsistent with # of category labels.";
            endLine(out);
            return;
        }
        endLine(out);
        out << "***************** "
            << "Lexical Info of" << tokenVect.size() << " Lines" << i << " ***************** ";
        endLine(out);
        for (std::size_t j = 0; j < tokenVect.size(); ++j) {
            const char* categoryInfo = categoryName(categoryVect[j]);
            out << "Token[" << j << "]:" << tokenVect[j] << "\t\t" << categoryInfo;
            endLine(out);
        }
    }
}

}  // namespace tempora
