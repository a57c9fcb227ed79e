#pragma once
// Shapes of the items of the service's JSON replies: texts only, every one missing until set.
// Property names are the reply keys, taken from the resources.
#include <toolkit/Property.hpp>

#include <array>

namespace records {

struct FourValueRecord {
    toolkit::Text first;
    toolkit::Text second;
    toolkit::Text third;
    toolkit::Text fourth;
    static const std::array<toolkit::Property<FourValueRecord>, 4>& properties();
};

struct TwoValueRecord {
    toolkit::Text first;
    toolkit::Text second;
    static const std::array<toolkit::Property<TwoValueRecord>, 2>& properties();
};

struct OneValueRecord {
    OneValueRecord() = default;
    toolkit::Text first;
    static const std::array<toolkit::Property<OneValueRecord>, 1>& properties();
};

struct TwoValueRecordB {
    toolkit::Text first;
    toolkit::Text second;
    static const std::array<toolkit::Property<TwoValueRecordB>, 2>& properties();
};

struct OneValueRecordB {
    toolkit::Text first;
    static const std::array<toolkit::Property<OneValueRecordB>, 1>& properties();
};

struct FourValueRecordB {
    toolkit::Text first;
    toolkit::Text second;
    toolkit::Text third;
    toolkit::Text fourth;
    static const std::array<toolkit::Property<FourValueRecordB>, 4>& properties();
};

struct OneValueRecordC {
    toolkit::Text first;
    static const std::array<toolkit::Property<OneValueRecordC>, 1>& properties();
};

} // namespace records
