#pragma once
// The item types that the remote flows decode their replies into.
#include "records/ValueRecords.hpp"

#include <core/Property.hpp>

#include <array>

namespace records {

// An item of the reply to a submission; the last item's status says whether it was accepted.
struct SubmitReplyItem {
    core::Text status;
    static const std::array<core::Property<SubmitReplyItem>, 1>& properties();
};

using ImageLookupItem = OneValueRecord;
using QueryResultItem = FourValueRecord;
using SecondLevelItem = OneValueRecordB;
using ThirdLevelItem = OneValueRecordC;
using FourthLevelItem = FourValueRecordB;

} // namespace records
