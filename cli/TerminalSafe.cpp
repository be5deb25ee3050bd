/*
 * Escapes bytes that a terminal could obey, so that the rest can be shown as it is. Writes through
 * overflow and xsputn only collect in `pending`; sync escapes the whole of it in one pass, passes
 * it to `target` and clears it. The pass asks printableSequence at each position how many bytes to
 * copy unchanged, and an answer of 0 escapes one byte.
 */
#include "TerminalSafe.h"

#include <cstddef>

namespace tempora::cli {

namespace {

// The length of the well-formed UTF-8 sequence of a printable character at `at`, or 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7f) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After 0xe0 a second byte below 0xa0 would make an overlong form, and after 0xed one
        // above 0x9f would make a surrogate, U+D800 to U+DFFF.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // The bound for 0xf0 rules out overlong forms too, and the one for 0xf4 stops at U+10FFFF.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length is tested first, so byte(1) is not read past the end.
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xbf) {
            return 0;
        }
    }
    // U+0080 to U+009F are the C1 controls, which terminals obey like escape sequences.
    if (lead == 0xc2 && byte(1) <= 0x9f) {
        return 0;
    }
    return length;
}

}  // namespace

std::string terminalSafe(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\n' || c == '\t') {
            safe.push_back(static_cast<char>(c));
            ++at;
        } else if (const std::size_t length = printableSequence(text, at); length > 0) {
            safe.append(text.substr(at, length));
            at += length;
        } else {
            safe += "\\x";
            safe.push_back(HEX[c >> 4]);
            safe.push_back(HEX[c & 0xf]);
            // Only one byte is consumed, so the next is judged afresh: 0xc2 0x9b becomes
            // "\xc2\x9b".
            ++at;
        }
    }
    return safe;
}

TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        pending.push_back(traits_type::to_char_type(c));
    }
    // not_eof keeps a call with eof from being reported as a failure.
    return traits_type::not_eof(c);
}

std::streamsize TerminalSafeBuffer::xsputn(const char* s, std::streamsize count) {
    pending.append(s, static_cast<std::size_t>(count));
    return count;
}

int TerminalSafeBuffer::sync() {
    if (!pending.empty()) {
        target << terminalSafe(pending);
        pending.clear();
    }
    target.flush();
    return target ? 0 : -1;
}

}  // namespace tempora::cli
