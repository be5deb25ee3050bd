#pragma once

// The pieces every picture of tempora-cli is written with: text made safe for XML, labels cut
// to a width, numbers for coordinates, and the size a label takes. Pictures use one
// monospace font size, so that a label's width follows from its number of characters.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tempora::report::svg {

inline constexpr double FONT_SIZE = 12.0;
// The advance of a character of the generic monospace font at FONT_SIZE (0.6 em, with a
// little room), and the height a line of text takes above and below its baseline.
inline constexpr double GLYPH_WIDTH = 7.4;
inline constexpr double ASCENT = 10.0;
inline constexpr double DESCENT = 3.5;

// The text as valid UTF-8 without control characters: a byte that starts no valid sequence,
// and every control character but the tab, becomes U+FFFD.
std::string cleanText(std::string_view raw);

// The number of characters (code points) of a clean text.
std::size_t charCount(std::string_view clean);

// Clean text with &, <, >, " and ' written as references: fit for XML content and attributes.
std::string escaped(std::string_view raw);

// A label as shown, and in full: when the two differ (a label cut short, or one with more to
// say), the full text is the label's tooltip.
struct Label {
    std::string shown;  // clean text, at most the characters asked for
    std::string full;   // clean text
};

// The label of at most maxChars characters (at least 1): a longer text keeps its first and
// last characters, maxChars - 1 of them, with an ellipsis between.
Label fitLabel(std::string_view raw, std::size_t maxChars);

// A number for a coordinate or a length: at most two decimals, no trailing zeros.
std::string number(double value);

// The path data of an SVG path, built by appending commands ("M1 2H3V4Z").
class PathData {
public:
    PathData& move(double x, double y) { return command('M').coordinate(x).space().coordinate(y); }
    PathData& horizontal(double x) { return command('H').coordinate(x); }
    PathData& vertical(double y) { return command('V').coordinate(y); }
    PathData& line(double x, double y) { return command('L').coordinate(x).space().coordinate(y); }
    PathData& close() { return command('Z'); }
    const std::string& text() const { return data; }

private:
    PathData& command(char letter) {
        data += letter;
        return *this;
    }
    PathData& space() { return command(' '); }
    PathData& coordinate(double value) {
        data += number(value);
        return *this;
    }

    std::string data;
};

enum class Anchor { start, middle, end };

// The rectangle a label takes.
struct Box {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool overlaps(const Box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

// A label placed at (x, baseline y) with its anchor and CSS class.
struct PlacedLabel {
    double x = 0.0;
    double y = 0.0;
    Anchor anchor = Anchor::start;
    std::string cssClass;
    Label label;
    double scale = 1.0;  // font size relative to FONT_SIZE

    Box box() const;
};

// A canvas width that holds every label: `width` when each lies inside it already, else wide
// enough for the rightmost one and `margin` beside it (a tick label centred on the end of an
// axis of the largest numbers, "1.79769e+308", reaches past the room right of the plot).
double widthHolding(const std::vector<PlacedLabel>& labels, double width, double margin);

// Writes the label as a <text> element, with the full text in a <title> when it differs.
void writeLabel(const PlacedLabel& placed, std::ostream& out);

// Opens the picture: the XML declaration, the <svg> element of the given pixel size with its
// title, and the style sheet. closePicture ends it.
void openPicture(double width, double height, std::string_view title, std::string_view styleSheet, std::ostream& out);
void closePicture(std::ostream& out);

}  // namespace tempora::report::svg
