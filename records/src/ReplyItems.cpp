/*
 * Gives SubmitReplyItem its two properties, each pairing a key from the resources with the member
 * status or message, in that order.
 */
#include "records/ReplyItems.hpp"

#include <resources/Resources.hpp>

namespace records {

const std::array<core::Property<SubmitReplyItem>, 2>& SubmitReplyItem::properties() {
    using P = core::Property<SubmitReplyItem>;
    // Built once, on the first call; every later call returns this same array.
    static const std::array list{P{res::SubmitReplyItemKeys[0], &SubmitReplyItem::status},
                                 P{res::SubmitReplyItemKeys[1], &SubmitReplyItem::message}};
    return list;
}

} // namespace records
