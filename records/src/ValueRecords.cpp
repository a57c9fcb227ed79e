/*
 * Gives each value record type its property table, pairing every field with a name taken by
 * position from that type's key array in resources; each table is a function-local static, built
 * on the first call and returned by reference after that.
 */
#include "records/ValueRecords.hpp"

#include <resources/Resources.hpp>

namespace records {

const std::array<core::Property<FourValueRecord>, 4>& FourValueRecord::properties() {
    using P = core::Property<FourValueRecord>;
    const auto& keys = res::FourValueRecordKeys;
    // Key i names field i, so the key array's order has to follow first, second, third, fourth.
    static const std::array list{
        P{keys[0], &FourValueRecord::first}, P{keys[1], &FourValueRecord::second},
        P{keys[2], &FourValueRecord::third}, P{keys[3], &FourValueRecord::fourth}};
    return list;
}

const std::array<core::Property<TwoValueRecord>, 2>& TwoValueRecord::properties() {
    using P = core::Property<TwoValueRecord>;
    // The key array is read only while the static is first built; later calls return the same
    // table without touching it.
    const auto& keys = res::TwoValueRecordKeys;
    static const std::array list{P{keys[0], &TwoValueRecord::first},
                                 P{keys[1], &TwoValueRecord::second}};
    return list;
}

const std::array<core::Property<OneValueRecord>, 1>& OneValueRecord::properties() {
    using P = core::Property<OneValueRecord>;
    // A one-field record uses just entry 0 of its key array.
    static const std::array list{P{res::OneValueRecordKeys[0], &OneValueRecord::first}};
    return list;
}

// Each B or C type reads its own key array, not the unsuffixed type's, even where the fields
// match.
const std::array<core::Property<TwoValueRecordB>, 2>& TwoValueRecordB::properties() {
    using P = core::Property<TwoValueRecordB>;
    const auto& keys = res::TwoValueRecordBKeys;
    static const std::array list{P{keys[0], &TwoValueRecordB::first},
                                 P{keys[1], &TwoValueRecordB::second}};
    return list;
}

const std::array<core::Property<OneValueRecordB>, 1>& OneValueRecordB::properties() {
    using P = core::Property<OneValueRecordB>;
    static const std::array list{P{res::OneValueRecordBKeys[0], &OneValueRecordB::first}};
    return list;
}

const std::array<core::Property<FourValueRecordB>, 4>& FourValueRecordB::properties() {
    using P = core::Property<FourValueRecordB>;
    const auto& keys = res::FourValueRecordBKeys;
    static const std::array list{
        P{keys[0], &FourValueRecordB::first}, P{keys[1], &FourValueRecordB::second},
        P{keys[2], &FourValueRecordB::third}, P{keys[3], &FourValueRecordB::fourth}};
    return list;
}

const std::array<core::Property<OneValueRecordC>, 1>& OneValueRecordC::properties() {
    using P = core::Property<OneValueRecordC>;
    static const std::array list{P{res::OneValueRecordCKeys[0], &OneValueRecordC::first}};
    return list;
}

} // namespace records
