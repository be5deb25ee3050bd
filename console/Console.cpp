/*
 * Runs a question-and-answer loop over temporal instances, after loading a default one and
 * simulating it twice. Each answer is a file name taken by readWord; a successful load is printed
 * and followed by a request for a scale, which is read with >> from the same stream and passed to
 * the solver. One instance and one solver serve the whole dialogue, and its simulations share the
 * caller's random source. A failed load or an overlong name leads back to the question, while an
 * unusable scale ends the dialogue.
 */
#include "Console.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/planner/Solver.h"
#include "tempora/util/CharClass.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

// Counts the closing null, so a name has at most 39 characters.
constexpr std::size_t FILE_NAME_BUFFER_SIZE = 40;
constexpr int MIN_GRANULARITY_SCALE = 10;
constexpr int MAX_GRANULARITY_SCALE = 100;
const char* const DEFAULT_INSTANCE_FILE_NAME = "testInstance.txt";

// Reads one word: leading white space is skipped, and the word ends before the next
// white-space character, which stays unread. False when the input ends before a word.
bool readWord(std::istream& in, std::string& word) {
    word.clear();
    std::streambuf* source = in.rdbuf();
    if (source == nullptr) {
        return false;
    }
    using Traits = std::istream::traits_type;
    // sgetc looks at a character without taking it and snextc steps past it, so the white space
    // that ends a word is still there for the next read.
    Traits::int_type next = source->sgetc();
    while (next != Traits::eof() && isAsciiSpace(static_cast<unsigned char>(Traits::to_char_type(next)))) {
        next = source->snextc();
    }
    while (next != Traits::eof() && !isAsciiSpace(static_cast<unsigned char>(Traits::to_char_type(next)))) {
        word.push_back(Traits::to_char_type(next));
        next = source->snextc();
    }
    // Reading the buffer directly bypasses the stream's own flags, so the end is recorded by hand.
    // A file name that is the last thing in the input still counts as a word, but the later read
    // of the scale then fails.
    if (next == Traits::eof()) {
        in.setstate(std::ios_base::eofbit);
    }
    return !word.empty();
}

}  // namespace

int runConsole(std::istream& in, std::ostream& out, RandomSource& random) {
    TemporalInstance myInstance;
    myInstance.readInstance(DEFAULT_INSTANCE_FILE_NAME, out);
    myInstance.printInstance(out);

    Solver mySolver;
    endLine(out);
    endLine(out);
    out << "Run two simulation of testInstance.txt with a granularity scale of 10";
    endLine(out);
    mySolver.runSimulation(myInstance, 10, out, random);
    mySolver.runSimulation(myInstance, 10, out, random);

    char instanceFileName[FILE_NAME_BUFFER_SIZE] = {};
    int granularityScale = 0;
    std::string answer;
    bool keepGoing = true;
    while (keepGoing) {
        endLine(out);
        endLine(out);
        out << " What is the file name of the next temporal instance? ";
        endLine(out);
        out << " (type QUIT to quit the program)";
        out.flush();
        if (!readWord(in, answer)) {
            break;  // the input has ended: leave as after QUIT
        }
        if (answer == "QUIT") {
            keepGoing = false;
            continue;
        }
        // A name of 39 characters fits with its null at index 39; one of 40 is refused before the
        // copy below.
        if (answer.size() >= FILE_NAME_BUFFER_SIZE) {
            endLine(out);
            out << " File name longer than " << FILE_NAME_BUFFER_SIZE - 1 << " characters: " << answer;
            endLine(out);
            endLine(out);
            continue;
        }
        std::memcpy(instanceFileName, answer.data(), answer.size());
        instanceFileName[answer.size()] = '\0';

        if (myInstance.readInstance(instanceFileName, out)) {
            myInstance.printInstance(out);
            endLine(out);
            endLine(out);
            out << "To run a simulation, provide a granularity scale of 10 to 100:";
            endLine(out);
            out.flush();
            // An answer that is no number, the end of the input, or a number beyond the
            // 32-bit range all leave the scale unusable and count as out of range.
            if (!(in >> granularityScale) || granularityScale < MIN_GRANULARITY_SCALE ||
                granularityScale > MAX_GRANULARITY_SCALE) {
                out << "The program finished given a granularity scale out of range";
                endLine(out);
                return 0;
            }
            mySolver.runSimulation(myInstance, granularityScale, out, random);
        } else {
            endLine(out);
            out << " Fail to read a new instance from " << instanceFileName;
            endLine(out);
            endLine(out);
        }
    }
    return 0;
}

}  // namespace tempora
