#include "requests/RecordPicture.hpp"

#include "requests/ScreenRequests.hpp"

namespace screens {

core::Flow RecordPicture::load(std::int32_t id) {
    // Any later lookup makes this one's picture out of date.
    const auto asked = turn_.next();
    auto picture = co_await askForPicture(id, turn_, asked);
    if (!picture || !image_) {
        co_return;
    }

    items_ = std::move(picture->items);
    name_ = std::move(picture->name);
    image_->setSource(std::move(picture->address));
    image_->setDescription(std::move(picture->description));
}

} // namespace screens
