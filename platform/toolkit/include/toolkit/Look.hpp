#pragma once
// How a view looks: colours, text styles, alignment and placement. A view holds these values;
// the drawing decides what they look like.
#include <cstdint>
#include <string>

namespace toolkit {

// The colours the drawing holds by name, each with a value for the light and one for the dark
// appearance of the device.
enum class ColorName : std::uint8_t { None, Label, SecondaryLabel, Tint, Destructive };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    ColorName name = ColorName::None; // when set, the colour is the named one and r, g, b, a unused
    std::string hex() const;          // "#rrggbb" or "#rrggbbaa"
    bool operator==(const Color&) const = default;

    // A colour that follows the device's appearance.
    static constexpr Color named(ColorName colour) { return Color{0, 0, 0, 0, colour}; }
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

// What a stack is on its screen; the drawing spaces it as it spaces every one of its kind.
enum class StackRole {
    Plain,   // spaced by its own spacing
    Screen,  // a screen's content
    Buttons, // buttons together: a row of them, or a column as wide as the screen
    Values,  // values to read, not to edit: each label with the value after it, in one group
};

// What a label's text is on its screen: a screen says what it is, and the drawing gives every text
// of a role one look on every screen. A plain label is drawn by its own colour, style and
// alignment.
enum class TextRole {
    Plain,
    Title,      // the screen's title
    Heading,    // the heading of a part of the screen
    FieldLabel, // names the field under it
    Note,       // a sentence that explains the screen
};

} // namespace toolkit
