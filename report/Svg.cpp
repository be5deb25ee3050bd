/*
 * Provides the text and number handling on which SVG pictures are built. Raw text is first made
 * valid UTF-8 without control characters, then cut to a character limit, measured, and escaped
 * only when written. Keeping that order means that a cut never splits a character or an entity and
 * that widths count what the reader sees. A picture is written by opening it, adding elements and
 * labels, and closing it on the same stream.
 */
#include "tempora/report/Svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace tempora::report::svg {

namespace {

const char* const REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
const char* const ELLIPSIS = "\xE2\x80\xA6";     // U+2026

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII, so
    // two-byte sequences need no overlong test below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        // A continuation byte cannot start a sequence, and leads above 0xF4 would pass U+10FFFF.
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end of a text cut off in
    // mid-sequence.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 80 A6 goes from 0x2 to 0x80 to 0x2026.
        codePoint = (codePoint << 6) | (byte(at + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // U+FFFE and U+FFFF are no XML characters either.
    const bool nonCharacter = codePoint == 0xFFFE || codePoint == 0xFFFF;
    if (overlong || surrogate || nonCharacter || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

std::string cleanText(std::string_view raw) {
    std::string clean;
    clean.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t length = sequenceLength(raw, at);
        const auto lead = static_cast<unsigned char>(raw[at]);
        // Control characters are valid UTF-8 but are replaced too, line breaks included; only the
        // tab is kept. A bad byte advances by one, so reading resumes at the next byte and a
        // broken sequence may give several replacement characters.
        if (length == 0 || (length == 1 && ((lead < 0x20 && lead != '\t') || lead == 0x7F))) {
            clean += REPLACEMENT;
            ++at;
            continue;
        }
        clean.append(raw.substr(at, length));
        at += length;
    }
    return clean;
}

// Counts the bytes that are not continuation bytes, which equals the number of code points only
// for valid UTF-8; pass it the result of cleanText.
std::size_t charCount(std::string_view clean) {
    std::size_t count = 0;
    for (const char c : clean) {
        count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return count;
}

// Cleans before escaping, so callers may pass raw text. Passing text that is already escaped would
// double it, turning "&amp;" into "&amp;amp;".
std::string escaped(std::string_view raw) {
    const std::string clean = cleanText(raw);
    std::string text;
    text.reserve(clean.size());
    for (const char c : clean) {
        switch (c) {
            case '&':
                text += "&amp;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&apos;";
                break;
            default:
                text += c;
        }
    }
    return text;
}

Label fitLabel(std::string_view raw, std::size_t maxChars) {
    Label label;
    label.full = cleanText(raw);
    // A limit of 0 counts as 1, which leaves room for the ellipsis and keeps the subtraction below
    // from wrapping around.
    const std::size_t wanted = maxChars == 0 ? 1 : maxChars;
    // Where each character starts.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < label.full.size(); ++at) {
        if ((static_cast<unsigned char>(label.full[at]) & 0xC0u) != 0x80u) {
            starts.push_back(at);
        }
    }
    if (starts.size() <= wanted) {
        label.shown = label.full;
        return label;
    }
    // The head and the tail, since names often differ only in their ends (a number).
    const std::size_t tail = (wanted - 1) / 2;
    // The ellipsis takes one place and the head gets the odd one: with 8 places the tail is 3 and
    // the head 4, so "temperature12" becomes "temp…e12".
    const std::size_t head = wanted - 1 - tail;
    // The indexes count characters and starts turns them into byte offsets, so no character is
    // split. A tail of 0 needs its own case, as starts[starts.size()] lies past the end.
    label.shown = label.full.substr(0, starts[head]) + ELLIPSIS +
                  (tail == 0 ? std::string() : label.full.substr(starts[starts.size() - tail]));
    return label;
}

std::string number(double value) {
    // Infinity and NaN have no SVG number form, so they become 0.
    if (!std::isfinite(value)) {
        return "0";
    }
    const double rounded = std::round(value * 100.0) / 100.0;
    std::ostringstream text;
    text.precision(2);
    // Comparing with 0.0 also catches negative zero, so -0.001 is written as "0" and not "-0".
    text << std::fixed << (rounded == 0.0 ? 0.0 : rounded);
    std::string digits = text.str();
    // Two decimals are always present, so the loop stops at the point at the latest: 12.50 becomes
    // "12.5", and 100.00 becomes "100." and then "100".
    while (digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.back() == '.') {
        digits.pop_back();
    }
    return digits;
}

Box PlacedLabel::box() const {
    // An estimate from a fixed glyph width, counted on the shown text and not the full one. It
    // relies on the monospace font that openPicture sets.
    const double width = static_cast<double>(charCount(label.shown)) * GLYPH_WIDTH * scale;
    const double left = anchor == Anchor::start ? x : (anchor == Anchor::middle ? x - width / 2.0 : x - width);
    // y is the baseline, so the box reaches up by the ascent and down by the descent, both scaled
    // with the font.
    return Box{left, y - ASCENT * scale, left + width, y + DESCENT * scale};
}

double widthHolding(const std::vector<PlacedLabel>& labels, double width, double margin) {
    double right = width;
    for (const PlacedLabel& label : labels) {
        right = std::max(right, label.box().right);
    }
    // The margin is added only when a label sticks out; otherwise the given width is returned
    // unchanged.
    return right > width ? std::ceil(right + margin) : width;
}

void writeLabel(const PlacedLabel& placed, std::ostream& out) {
    out << "<text x=\"" << number(placed.x) << "\" y=\"" << number(placed.y) << '"';
    if (!placed.cssClass.empty()) {
        out << " class=\"" << placed.cssClass << '"';
    }
    // Start is SVG's default anchor, so the attribute is written only for the other two.
    if (placed.anchor != Anchor::start) {
        out << " text-anchor=\"" << (placed.anchor == Anchor::middle ? "middle" : "end") << '"';
    }
    out << '>';
    // The full text becomes a tooltip whenever it differs from the shown one, be it through
    // cutting or because a caller replaced it.
    if (placed.label.full != placed.label.shown) {
        out << "<title>" << escaped(placed.label.full) << "</title>";
    }
    out << escaped(placed.label.shown) << "</text>\n";
}

// The title is escaped here, but the style sheet is written as it stands and must already be valid
// inside XML. The paper rectangle comes first because SVG paints in document order, so later
// elements lie on top of it.
void openPicture(double width, double height, std::string_view title, std::string_view styleSheet, std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << number(width) << "\" height=\""
        << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
        << "\" font-family=\"monospace\" font-size=\"" << number(FONT_SIZE) << "\">\n"
        << "<title>" << escaped(title) << "</title>\n"
        << "<style>\n"
        << styleSheet << "</style>\n"
        << "<rect class=\"paper\" x=\"0\" y=\"0\" width=\"" << number(width) << "\" height=\"" << number(height)
        << "\"/>\n";
}

// Ends the svg element that openPicture began, so it must be the last call for a picture.
void closePicture(std::ostream& out) {
    out << "</svg>\n";
    out.flush();
}

}  // namespace tempora::report::svg
