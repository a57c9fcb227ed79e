/*
 * Draws plant pictures as SVG markup built in code. picture lays out a 240 by 240 canvas with a
 * background, the family's head drawn by head according to its shape, a pot, a caption and an
 * optional subtitle. familyPicture and plantPicture only choose those two texts. Every text that
 * reaches the markup goes through escapeXml, and every shape with numbers or colours goes through
 * format, which throws rather than emit a cut-off element.
 */
#include "Pictures.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace service {
namespace {

// Replaces the five characters that are special in XML text and attributes, so a tag holding "&"
// or a quote cannot break the markup. All other bytes are copied unchanged, so UTF-8 passes
// through intact.
std::string escapeXml(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// printf-style formatting, so each value must match its conversion: strings go in as const char*,
// numbers as int or double.
template <class... A> std::string format(const char* pattern, A... values) {
    char text[512];
    // snprintf returns the length it would have written, so a result of 512 or more means the text
    // was truncated.
    const int written = std::snprintf(text, sizeof text, pattern, values...);
    // A shape cut short would break the whole picture.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof text) {
        throw std::length_error("a picture's shape does not fit its buffer");
    }
    return {text, static_cast<std::size_t>(written)};
}

// Draws only the part above the pot, in the family's colours. The petal and centre colours are
// copied into std::string so that %s gets null-terminated text.
std::string head(const Family& family) {
    const std::string petal(family.petalColour);
    const std::string centre(family.centreColour);
    std::string svg;
    switch (family.shape) {
    case Shape::Flower: {
        svg +=
            R"svg(<path d="M120 200 C118 160 122 130 120 100" stroke="#4f7d3a" stroke-width="6" fill="none"/>)svg";
        svg +=
            R"svg(<ellipse cx="102" cy="160" rx="18" ry="8" transform="rotate(-30 102 160)" fill="#6aa84f"/>)svg";
        svg +=
            R"svg(<ellipse cx="138" cy="148" rx="18" ry="8" transform="rotate(30 138 148)" fill="#6aa84f"/>)svg";
        // With more than 8 petals they are narrower and shorter so they do not overlap much.
        // Example: 5 petals gives length 34 and width 16. Each ellipse then has cy = 94 - 17 - 6 =
        // 71 and ry = 19, and is rotated by 0, 72, 144, 216 and 288 degrees about the centre (120,
        // 94).
        const double length = family.petals > 8 ? 30 : 34;
        const double width = family.petals > 8 ? 7 : 16;
        for (int i = 0; i < family.petals; ++i) {
            svg += format(
                R"svg(<ellipse cx="120" cy="%.1f" rx="%.1f" ry="%.1f" transform="rotate(%.1f 120 94)" fill="%s" stroke="#00000022"/>)svg",
                94 - length / 2 - 6, width, length / 2 + 2, 360.0 * i / family.petals,
                petal.c_str());
        }
        svg += format(R"svg(<circle cx="120" cy="94" r="14" fill="%s"/>)svg", centre.c_str());
        break;
    }
    case Shape::Cactus:
        svg += R"svg(<rect x="104" y="70" width="32" height="130" rx="16" fill="#3f8f4f"/>)svg";
        svg += R"svg(<path d="M104 140 H84 V104 a8 8 0 0 1 16 0 V126 H104 Z" fill="#3f8f4f"/>)svg";
        svg +=
            R"svg(<path d="M136 122 H152 V92 a8 8 0 0 1 16 0 V130 a8 8 0 0 1 -8 8 H136 Z" fill="#3f8f4f"/>)svg";
        // Spine marks every 16 units from y = 84 to y = 180, which makes seven pairs.
        for (int y = 84; y < 196; y += 16) {
            svg += format(
                R"svg(<path d="M112 %d l-4 -3 M128 %d l4 -3" stroke="#e8f0d0" stroke-width="1.5"/>)svg",
                y, y);
        }
        svg += format(
            R"svg(<circle cx="120" cy="68" r="10" fill="%s"/><circle cx="120" cy="68" r="4" fill="%s"/>)svg",
            petal.c_str(), centre.c_str());
        break;
    case Shape::Rosette:
        // Three rings, each three leaves fewer, shorter and narrower than the last, turned 15
        // degrees further, with colours alternating between rings. Example: 12 petals gives 12, 9
        // and 6 leaves of half-length 34, 25 and 16. When petals - ring * 3 is zero or less, that
        // ring draws nothing.
        for (int ring = 0; ring < 3; ++ring) {
            const int leaves = family.petals - ring * 3;
            for (int i = 0; i < leaves; ++i) {
                svg += format(
                    R"svg(<ellipse cx="120" cy="%d" rx="%d" ry="%d" transform="rotate(%.1f 120 130)" fill="%s" stroke="#2f5d3a55"/>)svg",
                    130 - (34 - ring * 9), 11 - ring * 2, 34 - ring * 9,
                    360.0 * i / leaves + ring * 15,
                    ring % 2 == 0 ? family.petalColour.data() : family.centreColour.data());
            }
        }
        break;
    case Shape::Grass:
        // Nine blades whose tips cycle through heights 60, 74 and 88, leaning from -48 to +48
        // units as i goes from 0 to 8. Even blades take the centre colour, odd ones a fixed green.
        for (int i = 0; i < 9; ++i) {
            const int top = 60 + (i % 3) * 14;
            const int sway = (i - 4) * 12;
            svg += format(
                R"svg(<path d="M%d 200 Q%d %d %d %d" stroke="%s" stroke-width="5" fill="none" stroke-linecap="round"/>)svg",
                112 + i * 2, 116 + sway / 2, (200 + top) / 2, 120 + sway, top,
                i % 2 == 0 ? family.centreColour.data() : "#9bbf55");
        }
        // Two seed heads in the petal colour, at x = 132 and x = 96.
        svg += format(
            R"svg(<ellipse cx="%d" cy="62" rx="5" ry="16" fill="%s"/><ellipse cx="%d" cy="72" rx="5" ry="16" fill="%s"/>)svg",
            120 + 12, family.petalColour.data(), 120 - 24, family.petalColour.data());
        break;
    }
    return svg;
}

// The caption is also written as the SVG title element. The subtitle line is left out when it is
// empty.
std::string picture(const Family& family, std::string_view caption, std::string_view subtitle) {
    std::string svg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="240" viewBox="0 0 240 240">)svg";
    svg += "<title>" + escapeXml(caption) + "</title>";
    svg += R"svg(<rect width="240" height="240" rx="16" fill="#f4f1e8"/>)svg";
    svg += head(family);
    svg +=
        R"svg(<path d="M84 196 H156 L148 228 H92 Z" fill="#c8683f"/><rect x="80" y="190" width="80" height="10" rx="3" fill="#b4562f"/>)svg";
    svg +=
        R"svg(<text x="120" y="22" text-anchor="middle" font-family="sans-serif" font-size="15" fill="#3b3b3b">)svg" +
        escapeXml(caption) + "</text>";
    if (!subtitle.empty()) {
        svg +=
            R"svg(<text x="120" y="40" text-anchor="middle" font-family="sans-serif" font-size="11" fill="#6b6b6b">)svg" +
            escapeXml(subtitle) + "</text>";
    }
    svg += "</svg>\n";
    return svg;
}

// A caption short enough for the picture, cut at a character boundary.
std::string shortened(std::string_view text) {
    constexpr std::size_t limit = 28;
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t cut = limit;
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx), so the cut
    // lands at the start of a character. Example: if a two-byte "é" starts at byte 27, byte 28 is
    // its continuation byte, so the cut becomes 27.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut)) + "…";
}

} // namespace

// The caption is the family's name and the subtitle its common name in the requested language.
std::string familyPicture(const Family& family, res::Language language) {
    return picture(family, family.name, in(family.common, language));
}

// The caption is the plant's tag, shortened, and the subtitle its family's name.
std::string plantPicture(const Family& family, std::string_view tag) {
    return picture(family, shortened(tag), family.name);
}

} // namespace service
