#pragma once
// How a view looks: colours, text styles, alignment and placement. A view holds these values;
// the drawing decides what they look like.
#include <cstdint>
#include <string>

namespace toolkit {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    std::string hex() const; // "#rrggbb" or "#rrggbbaa"
    bool operator==(const Color&) const = default;

    static const Color Inherit; // transparent: the drawing's own colour
    static const Color DarkGreen, DimGray;
};

// The look of a label's text. The sizes keep the platform's numbering (normal 0 .. large 4).
enum class TextSize { Normal = 0, Tiny = 1, Small = 2, Medium = 3, Large = 4 };
struct TextStyle {
    TextSize size = TextSize::Normal;
    bool bold = false;
    bool italic = false;
    bool operator==(const TextStyle&) const = default;
};

// Where a view sits along one axis of its stack, and whether it takes the spare room.
enum class Align { Start, Center, End, Fill };
struct Placement {
    Align align = Align::Fill;
    bool grows = false;
    bool operator==(const Placement&) const = default;
};

enum class Axis { Vertical = 0, Horizontal = 1 };

enum class TextAlign { Start, Center, End };

} // namespace toolkit
