#pragma once
// The picture of the plant a screen has chosen, and the lookup that fills it: both the care
// advice and the shopping screen hold one.
#include <core/Flow.hpp>
#include <records/ReplyItems.hpp>
#include <remote/RecordRequest.hpp>
#include <toolkit/Views.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace screens {

class RecordPicture {
public:
    RecordPicture() = default;
    explicit RecordPicture(toolkit::Image& image) : image_(&image) {}

    // Looks the picture of the plant of `id` up and shows it with its name. Only the newest
    // lookup sets the picture; a failed one ends in its alert and leaves the picture shown to
    // the plant whose picture it is. Runs to its first wait.
    core::Flow load(std::int32_t id);
    // A lookup under way no longer counts: the choice it was asked for is gone.
    void forgetAsked() { turn_.pass(); }

private:
    toolkit::Image* image_ = nullptr;
    remote::Turn turn_;
    // What the newest lookup found: its items and the picture's name.
    std::optional<std::vector<records::ImageLookupItem>> items_;
    core::Text name_ = std::string();
};

} // namespace screens
