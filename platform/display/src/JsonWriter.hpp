#pragma once
// Writes JSON text straight into a string, with no document tree in between: the device screen's
// messages are written once per loop turn and sent as they are.
// Not nlohmann/json's tree and dump: they wrote the same bytes 5 to 8 times slower on the UI
// thread (bench_display_messages), and its header doubled State.cpp's compile and analysis.
#include <cstdint>
#include <string>
#include <string_view>

namespace display::detail {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    // The next member's name; its value follows.
    JsonWriter& key(std::string_view name);

    // A text is written as valid UTF-8 whatever it holds: bytes that are no UTF-8 become U+FFFD.
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    // A number that is not finite is written as null.
    JsonWriter& value(double number);
    JsonWriter& null();

private:
    void separate();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    template <class Number> void number(Number value);

    std::string& out_;
    bool first_ = true;     // nothing written yet in the open object or array
    bool afterKey_ = false; // a member's name was written; its value comes next
};

} // namespace display::detail
