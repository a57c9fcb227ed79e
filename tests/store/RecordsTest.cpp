/*
 * Checks the record descriptions against the resource tables: StoredRecord's property list, its
 * defaults and its text form; the property names of each reply shape against its resource keys;
 * and the fixed text of RequestConstant. A typed suite runs the same checks over every reply
 * shape, and Shape<R> pairs each type with its key table.
 */
#include <records/ReplyItems.hpp>
#include <records/RequestConstant.hpp>
#include <records/StoredRecord.hpp>
#include <resources/Resources.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

namespace {

using records::StoredRecord;

// Builds the expected text from the resource format at run time, with arguments in the order id,
// key, second, choice.
std::string recordText(int id, std::string_view key, std::string_view second,
                       std::string_view choice) {
    return fmt::format(fmt::runtime(std::string_view(res::RecordTextFormat)), id, key, second,
                       choice);
}

TEST(StoredRecordTest, ANewRecordHasIdZeroNoTextsAndTheFormatWithEmptyTexts) {
    StoredRecord record;
    EXPECT_EQ(record.id, 0);
    for (const auto& property : StoredRecord::properties()) {
        // Only the text properties start out missing; the integer id is checked separately.
        if (!property.isInteger()) {
            EXPECT_EQ(property.get(record), std::nullopt) << property.name;
        }
    }
    // In the text form, missing texts print as empty.
    EXPECT_EQ(record.toText(), recordText(0, "", "", ""));
}

TEST(StoredRecordTest, TheTextFormShowsIdAndTheFirstThreeTextsOnly) {
    StoredRecord record;
    record.id = 42;
    record.keyText = "Rose-01";
    record.secondText = "  ";
    record.choiceText = "Rosaceae";
    record.extraText1 = record.extraText2 = record.extraText3 = record.extraText4 = "EXTRA";
    EXPECT_EQ(record.toText(), recordText(42, "Rose-01", "  ", "Rosaceae"));
    // Only the first three texts appear, so none of the extra texts may show up anywhere in the
    // text form.
    EXPECT_EQ(record.toText().find("EXTRA"), std::string::npos);

    record.secondText.reset();
    // A missing second text prints the same as an empty one, while the two blanks set earlier were
    // kept as they were.
    EXPECT_EQ(record.toText(), recordText(42, "Rose-01", "", "Rosaceae"));
}

TEST(StoredRecordTest, PropertiesAreTheMembersInOrderAndServeTheRowCellPaths) {
    const char* names[] = {"id",         "keyText",    "secondText", "choiceText",
                           "extraText1", "extraText2", "extraText3", "extraText4"};
    const auto& properties = StoredRecord::properties();
    ASSERT_EQ(properties.size(), std::size(names));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(properties[i].name, names[i]);
    }
    // is() matches a property to its member pointer, not only to its name.
    EXPECT_TRUE(properties[0].is(&StoredRecord::id));
    EXPECT_TRUE(properties[3].is(&StoredRecord::choiceText));
    // Every binding path in the resources must name a property of StoredRecord.
    for (auto path : res::RowBindingPaths) {
        EXPECT_NE(core::findProperty<StoredRecord>(path), nullptr) << path;
    }
}

// Each reply shape with the resource keys that name its properties.
template <class R> struct Shape;
template <> struct Shape<records::FourValueRecord> {
    static constexpr std::span<const std::string_view> keys{res::FourValueRecordKeys};
};
template <> struct Shape<records::TwoValueRecord> {
    static constexpr std::span<const std::string_view> keys{res::TwoValueRecordKeys};
};
template <> struct Shape<records::OneValueRecord> {
    static constexpr std::span<const std::string_view> keys{res::OneValueRecordKeys};
};
template <> struct Shape<records::TwoValueRecordB> {
    static constexpr std::span<const std::string_view> keys{res::TwoValueRecordBKeys};
};
template <> struct Shape<records::OneValueRecordB> {
    static constexpr std::span<const std::string_view> keys{res::OneValueRecordBKeys};
};
template <> struct Shape<records::FourValueRecordB> {
    static constexpr std::span<const std::string_view> keys{res::FourValueRecordBKeys};
};
template <> struct Shape<records::OneValueRecordC> {
    static constexpr std::span<const std::string_view> keys{res::OneValueRecordCKeys};
};
template <> struct Shape<records::SubmitReplyItem> {
    static constexpr std::span<const std::string_view> keys{res::SubmitReplyItemKeys};
};

// Empty fixture; each test reads TypeParam's static properties() and its Shape keys.
template <class R> class ValueRecordTest : public ::testing::Test {};
using ValueRecordTypes =
    ::testing::Types<records::FourValueRecord, records::TwoValueRecord, records::OneValueRecord,
                     records::TwoValueRecordB, records::OneValueRecordB, records::FourValueRecordB,
                     records::OneValueRecordC, records::SubmitReplyItem>;
TYPED_TEST_SUITE(ValueRecordTest, ValueRecordTypes);

TYPED_TEST(ValueRecordTest, PropertiesAreNamedByTheReplyKeysInOrder) {
    const auto& properties = TypeParam::properties();
    const auto keys = Shape<TypeParam>::keys;
    ASSERT_EQ(properties.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(properties[i].name, keys[i]);
        // Every property of a reply shape is a text, none is an integer.
        EXPECT_FALSE(properties[i].isInteger());
    }
}

TYPED_TEST(ValueRecordTest, StartsWithEveryTextMissingAndKeepsNullAndEmptyApart) {
    TypeParam record;
    for (const auto& property : TypeParam::properties()) {
        SCOPED_TRACE(std::string(property.name));
        EXPECT_EQ(property.get(record), std::nullopt);
        // Setting an empty text must read back as empty, not as missing, and setting nullopt must
        // make it missing again.
        property.set(record, "");
        EXPECT_EQ(property.get(record), "");
        property.set(record, std::nullopt);
        EXPECT_EQ(property.get(record), std::nullopt);
    }
    // Setting one property leaves the others alone.
    const auto& properties = TypeParam::properties();
    // Only the last property is set, so any overlap between members would show up as a non-missing
    // earlier property.
    properties.back().set(record, "last");
    for (std::size_t i = 0; i + 1 < properties.size(); ++i) {
        EXPECT_EQ(properties[i].get(record), std::nullopt);
    }
    EXPECT_EQ(properties.back().get(record), "last");
}

TEST(RequestConstantTest, EveryFreshConstantHoldsTheFixedText) {
    records::RequestConstant first;
    EXPECT_EQ(first.value, res::RequestConstantText);
    // Changing one constant must not change what a newly made one holds.
    first.value = "changed";
    records::RequestConstant second;
    EXPECT_EQ(second.value, res::RequestConstantText);
}

} // namespace
