#pragma once

// tempora-cli's messages carry bytes of the user's files (names, unknown tokens, lines read).
// So that no description can drive the terminal, every message passes through a stream that
// writes control bytes and bytes that are not UTF-8 as "\x1b": line ends and tabs pass, as do
// well-formed UTF-8 sequences of printable characters.

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tempora::cli {

// `text` with every control byte but line end and tab, every C1 control character and every
// byte outside a well-formed UTF-8 sequence written as "\xHH".
std::string terminalSafe(std::string_view text);

// Collects what is written and hands it, made terminal safe, to `target` at every flush and
// at its end; messages flush at their line ends, so a UTF-8 sequence is never split.
class TerminalSafeBuffer : public std::streambuf {
public:
    explicit TerminalSafeBuffer(std::ostream& target) : target(target) {}
    TerminalSafeBuffer(const TerminalSafeBuffer&) = delete;
    TerminalSafeBuffer& operator=(const TerminalSafeBuffer&) = delete;
    ~TerminalSafeBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize count) override;
    int sync() override;

private:
    std::ostream& target;
    std::string pending;
};

// An output stream over a TerminalSafeBuffer.
class TerminalSafeStream : public std::ostream {
public:
    explicit TerminalSafeStream(std::ostream& target) : std::ostream(nullptr), buffer(target) { rdbuf(&buffer); }

private:
    TerminalSafeBuffer buffer;
};

}  // namespace tempora::cli
