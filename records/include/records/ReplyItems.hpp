#pragma once
// The item types that the remote flows decode their replies into.
#include "records/ValueRecords.hpp"

#include <core/Property.hpp>

#include <array>

namespace records {

// An item of the reply to a submission; the last item's status says whether it was accepted, and
// its message, when the service sends one, says in words why it was not.
struct SubmitReplyItem {
    core::Text status;
    core::Text message;
    static const std::array<core::Property<SubmitReplyItem>, 2>& properties();
};

using ImageLookupItem = OneValueRecord;
using QueryResultItem = FourValueRecord;
using SecondLevelItem = OneValueRecordB;
using ThirdLevelItem = OneValueRecordC;
using FourthLevelItem = FourValueRecordB;

} // namespace records
