#pragma once
// Modal alerts: at most one is shown at a time; later requests wait their turn.
#include "core/Flow.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

enum class AlertButtonRole { Dismiss, Cancel, Accept };
struct AlertButton {
    std::string text;
    AlertButtonRole role = AlertButtonRole::Dismiss;
    bool destroys = false; // the answer destroys something: drawn as the platform draws such
};
struct AlertRequest {
    std::uint64_t id = 0;
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
};

class AlertCenter {
public:
    // Queues an alert; `answered` gets the index of the chosen button.
    static void show(std::string title, std::string message, std::vector<AlertButton> buttons,
                     std::function<void(std::size_t)> answered);
    // The alert on screen, or null.
    static const AlertRequest* current();
    // Answers the alert on screen; false when there is none or the index is out of range.
    static bool answer(std::size_t buttonIndex);
    static std::size_t queued(); // shown and waiting
    static void clear();
};

// An alert with one dismiss button; completes when dismissed.
core::Wait<void> alert(std::string_view title, std::string_view message, std::string_view dismiss);
// An alert with an accept and a cancel button; completes with true when accepted.
core::Wait<bool> confirm(std::string_view title, std::string_view message, std::string_view accept,
                         std::string_view cancel);
// The same where accepting destroys something (removes a record): the accept button says so.
core::Wait<bool> confirmDestroy(std::string_view title, std::string_view message,
                                std::string_view accept, std::string_view cancel);

} // namespace toolkit
