#include "records/ValueRecords.hpp"

#include <resources/Resources.hpp>

namespace records {

const std::array<toolkit::Property<FourValueRecord>, 4>& FourValueRecord::properties() {
    using P = toolkit::Property<FourValueRecord>;
    const auto& keys = res::FourValueRecordKeys;
    static const std::array list{
        P{keys[0], &FourValueRecord::first}, P{keys[1], &FourValueRecord::second},
        P{keys[2], &FourValueRecord::third}, P{keys[3], &FourValueRecord::fourth}};
    return list;
}

const std::array<toolkit::Property<TwoValueRecord>, 2>& TwoValueRecord::properties() {
    using P = toolkit::Property<TwoValueRecord>;
    const auto& keys = res::TwoValueRecordKeys;
    static const std::array list{P{keys[0], &TwoValueRecord::first},
                                 P{keys[1], &TwoValueRecord::second}};
    return list;
}

const std::array<toolkit::Property<OneValueRecord>, 1>& OneValueRecord::properties() {
    using P = toolkit::Property<OneValueRecord>;
    static const std::array list{P{res::OneValueRecordKeys[0], &OneValueRecord::first}};
    return list;
}

const std::array<toolkit::Property<TwoValueRecordB>, 2>& TwoValueRecordB::properties() {
    using P = toolkit::Property<TwoValueRecordB>;
    const auto& keys = res::TwoValueRecordBKeys;
    static const std::array list{P{keys[0], &TwoValueRecordB::first},
                                 P{keys[1], &TwoValueRecordB::second}};
    return list;
}

const std::array<toolkit::Property<OneValueRecordB>, 1>& OneValueRecordB::properties() {
    using P = toolkit::Property<OneValueRecordB>;
    static const std::array list{P{res::OneValueRecordBKeys[0], &OneValueRecordB::first}};
    return list;
}

const std::array<toolkit::Property<FourValueRecordB>, 4>& FourValueRecordB::properties() {
    using P = toolkit::Property<FourValueRecordB>;
    const auto& keys = res::FourValueRecordBKeys;
    static const std::array list{
        P{keys[0], &FourValueRecordB::first}, P{keys[1], &FourValueRecordB::second},
        P{keys[2], &FourValueRecordB::third}, P{keys[3], &FourValueRecordB::fourth}};
    return list;
}

const std::array<toolkit::Property<OneValueRecordC>, 1>& OneValueRecordC::properties() {
    using P = toolkit::Property<OneValueRecordC>;
    static const std::array list{P{res::OneValueRecordCKeys[0], &OneValueRecordC::first}};
    return list;
}

} // namespace records
