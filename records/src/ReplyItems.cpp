#include "records/ReplyItems.hpp"

#include <resources/Resources.hpp>

namespace records {

const std::array<core::Property<SubmitReplyItem>, 1>& SubmitReplyItem::properties() {
    using P = core::Property<SubmitReplyItem>;
    static const std::array list{P{res::SubmitReplyItemKeys[0], &SubmitReplyItem::status}};
    return list;
}

} // namespace records
