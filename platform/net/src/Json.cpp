/*
 * Reads a JSON array of objects through nlohmann's SAX interface, so no document tree is built.
 * ArrayOfObjects follows whether the reader is outside the array, in it, or inside an item, and
 * hands scalar values under known keys to the receiver. A depth counter passes over values under
 * unknown keys, nested containers included. countItems scans the text first to give the receiver a
 * size hint. Each structural mistake throws JsonError naming the item by its number, counted from
 * 1.
 */
#include "net/Json.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace net {
namespace {

using Json = nlohmann::json;

// Follows the reader's events; keeps only what the receiver's properties need.
class ArrayOfObjects {
public:
    explicit ArrayOfObjects(JsonItemReceiver& receiver) : receiver_(receiver) {}

    // null hands the receiver a default Text.
    bool null() { return scalar("null", core::Text{}); }
    bool boolean(bool value) { return scalar("boolean", std::string(value ? "true" : "false")); }
    bool number_integer(Json::number_integer_t value) {
        return scalar("number", std::to_string(value));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return scalar("number", std::to_string(value));
    }
    // The number is passed in the text the reader saw, so 1.50 stays "1.50" and is not
    // reformatted.
    bool number_float(Json::number_float_t, const Json::string_t& text) {
        return scalar("number", text);
    }
    bool string(Json::string_t& value) { return scalar("text", std::move(value)); }
    bool binary(Json::binary_t&) { return scalar("binary value", core::Text{}); }

    bool start_object(std::size_t) { return open("an object", true); }
    bool start_array(std::size_t) { return open("an array", false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Keys inside a skipped value are ignored, so they cannot overwrite the key and property of
    // the value being skipped.
    bool key(Json::string_t& key) {
        if (skipping_ == 0) {
            key_ = std::move(key);
            property_ = receiver_.propertyIndex(key_);
        }
        return true;
    }

    // Throwing here, rather than returning false, makes sax_parse end with a JsonError instead of
    // a false result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        std::string message = error.what();
        // Drop the library's "[json.exception...] " tag; the rest says where and what.
        if (auto tag = message.find("] ");
            message.starts_with("[json.") && tag != std::string::npos) {
            message.erase(0, tag + 2);
        }
        throw JsonError("the reply is not valid JSON: " + message);
    }

private:
    enum class Level { Outside, InArray, InItem };

    bool scalar(const char* kind, core::Text value) {
        if (skipping_ > 0) {
            return true;
        }
        switch (level_) {
        case Level::Outside:
            throw JsonError(std::string("the reply is a single ") + kind + ", not a JSON array");
        case Level::InArray:
            // In the array items_ counts the objects already begun, so the offending value is item
            // items_ + 1; inside an item, items_ already names it.
            throw JsonError(itemName(items_ + 1) + " is a " + kind + ", not a JSON object");
        case Level::InItem:
            if (property_ >= 0) {
                try {
                    receiver_.setProperty(property_, std::move(value));
                } catch (const std::exception& e) {
                    // The receiver's own failure is rethrown with the item's number in front.
                    throw JsonError(itemName(items_) + ": " + e.what());
                }
            }
            return true;
        }
        return true;
    }

    bool open(const char* kind, bool isObject) {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        switch (level_) {
        case Level::Outside:
            if (isObject) {
                throw JsonError("the reply is a JSON object, not a JSON array");
            }
            level_ = Level::InArray;
            return true;
        case Level::InArray:
            if (!isObject) {
                throw JsonError(itemName(items_ + 1) + " is an array, not a JSON object");
            }
            ++items_;
            receiver_.beginItem();
            level_ = Level::InItem;
            property_ = -1;
            return true;
        case Level::InItem:
            // A container is an error only under a key that names a property; under any other key
            // it starts a skip at depth 1.
            if (property_ >= 0) {
                throw JsonError(itemName(items_) + ": \"" + key_ + "\" holds " + kind +
                                " where a text was expected");
            }
            // A value under a key that names no property is passed over, whatever it holds.
            skipping_ = 1;
            return true;
        }
        return true;
    }

    // Closing a skipped container lowers the depth; at 0 the reader is back in the item, the end
    // of an item returns to the array, and the end of the array to Outside.
    bool close() {
        if (skipping_ > 0) {
            --skipping_;
        } else if (level_ == Level::InItem) {
            level_ = Level::InArray;
        } else {
            level_ = Level::Outside;
        }
        return true;
    }

    static std::string itemName(std::size_t number) {
        return "item " + std::to_string(number) + " of the reply";
    }

    JsonItemReceiver& receiver_;
    Level level_ = Level::Outside;
    std::size_t items_ = 0;
    std::size_t skipping_ = 0;
    std::string key_;
    int property_ = -1;
};

// The objects directly inside the outer array, counted by a quick look at the structure, so that
// the list grows once rather than by repeated copying. Only a hint: the reader decides.
std::size_t countItems(std::string_view text) {
    std::size_t depth = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"':
            // Skip the string; an escape hides the character after it.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // A backslash moves one extra step, so in "a\"b" the escaped quote does not end
                // the string.
                i += text[i] == '\\';
            }
            break;
        case '{':
            // Counts objects opened at depth 1 only: [{"x":{}}] gives 1, as the inner object opens
            // at depth 2.
            count += depth == 1;
            ++depth;
            break;
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            // Depth stops at zero, so unbalanced closing brackets cannot wrap it around.
            depth -= depth > 0;
            break;
        default:
            break;
        }
    }
    return count;
}

} // namespace

void readJsonArray(std::string_view text, JsonItemReceiver& receiver) {
    // The hint is given before parsing, even for text the reader will reject.
    receiver.expect(countItems(text));
    ArrayOfObjects events(receiver);
    Json::sax_parse(text.begin(), text.end(), &events);
}

} // namespace net
