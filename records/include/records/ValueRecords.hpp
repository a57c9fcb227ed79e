#pragma once
// Shapes of the items of the service's JSON replies: texts only, every one missing until set.
// Property names are the reply keys, taken from the resources.
#include <core/Property.hpp>

#include <array>

namespace records {

struct FourValueRecord {
    core::Text first;
    core::Text second;
    core::Text third;
    core::Text fourth;
    static const std::array<core::Property<FourValueRecord>, 4>& properties();
};

struct TwoValueRecord {
    core::Text first;
    core::Text second;
    static const std::array<core::Property<TwoValueRecord>, 2>& properties();
};

struct OneValueRecord {
    OneValueRecord() = default;
    core::Text first;
    static const std::array<core::Property<OneValueRecord>, 1>& properties();
};

struct TwoValueRecordB {
    core::Text first;
    core::Text second;
    static const std::array<core::Property<TwoValueRecordB>, 2>& properties();
};

struct OneValueRecordB {
    core::Text first;
    static const std::array<core::Property<OneValueRecordB>, 1>& properties();
};

struct FourValueRecordB {
    core::Text first;
    core::Text second;
    core::Text third;
    core::Text fourth;
    static const std::array<core::Property<FourValueRecordB>, 4>& properties();
};

struct OneValueRecordC {
    core::Text first;
    static const std::array<core::Property<OneValueRecordC>, 1>& properties();
};

} // namespace records
