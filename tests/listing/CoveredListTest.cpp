// A list or picker of the register under another page keeps nothing of it, so that the pages a
// person leaves below keep nothing however often the register changes; shown again, it shows the
// register as the file holds it then.
#include "../store/StoreSandbox.hpp"

#include <records/ListingSources.hpp>
#include <records/LocalStore.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Page.hpp>
#include <toolkit/Picker.hpp>
#include <toolkit/RowList.hpp>

#include <memory>
#include <string>

namespace {

using records::LocalStore;
using records::StoredRecord;

class CoveredListTest : public storetest::StoreSandbox {
protected:
    // Three plants stored; the listing they make, shared with every view made now.
    std::vector<StoredRecord> storeThree() {
        std::vector<StoredRecord> stored(3);
        LocalStore store;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            stored[i].keyText = "Plant-" + std::to_string(i);
            store.insertRecord(stored[i]);
        }
        return stored;
    }
    static std::weak_ptr<const records::RecordListing> listingNow() {
        LocalStore store;
        return store.listShared();
    }
    static void remove(const StoredRecord& record) {
        LocalStore store;
        store.deleteRecord(record);
        (void)store.listShared();
    }
    static void add(const char* keyText) {
        LocalStore store;
        StoredRecord added;
        added.keyText = keyText;
        store.insertRecord(added);
    }
};

// A page of the register's list, as the register screen makes it.
class RegisterPage : public toolkit::Page {
public:
    RegisterPage() {
        auto list = std::make_unique<toolkit::RowList>();
        LocalStore store;
        list->setItemSource(records::recordItems(store.listShared()));
        this->list = list.get();
        setContent(std::move(list));
    }
    toolkit::RowList* list = nullptr;
};

std::string keyTextAt(const toolkit::RowList& list, std::size_t index) {
    const auto* record = list.items()[index].as<StoredRecord>();
    return record && record->keyText ? *record->keyText : std::string("(none)");
}

TEST_F(CoveredListTest, KeepsNoListingAndListsTheRegisterAsItIsOnceShown) {
    const auto stored = storeThree();
    toolkit::Window window;
    window.showAsKey();
    auto made = std::make_unique<RegisterPage>();
    auto& below = *made;
    const auto shown = listingNow();
    (void)window.modalStack().present(std::move(made));
    ASSERT_EQ(below.list->items().size(), 3u);

    // The register changes, then the page is covered: the listing it showed is let go.
    remove(stored[0]);
    EXPECT_FALSE(shown.expired()) << "the list still shows it";
    (void)window.modalStack().present(std::make_unique<toolkit::Page>());
    EXPECT_TRUE(shown.expired()) << "a covered list keeps no listing";
    EXPECT_EQ(below.list->items().size(), 3u) << "it keeps the count it showed";

    add("Plant-3");
    below.setCovered(false);
    ASSERT_EQ(below.list->items().size(), 3u);
    EXPECT_EQ(keyTextAt(*below.list, 0), "Plant-1");
    EXPECT_EQ(keyTextAt(*below.list, 2), "Plant-3");
    EXPECT_FALSE(below.list->rows().empty()) << "its rows are made again";
}

// A page of the register's plant picker, as care advice makes it.
class PickerPage : public toolkit::Page {
public:
    PickerPage() {
        auto picker = std::make_unique<toolkit::Picker>();
        LocalStore store;
        picker->setItemSource(records::keyTexts(store.listShared()));
        this->picker = picker.get();
        setContent(std::move(picker));
    }
    toolkit::Picker* picker = nullptr;
};

TEST_F(CoveredListTest, APickerKeepsNoListingButItsChoice) {
    const auto stored = storeThree();
    toolkit::Window window;
    window.showAsKey();
    auto made = std::make_unique<PickerPage>();
    auto& below = *made;
    const auto shown = listingNow();
    (void)window.modalStack().present(std::move(made));
    below.picker->setSelectedIndex(1);

    remove(stored[0]);
    (void)window.modalStack().present(std::make_unique<toolkit::Page>());
    EXPECT_TRUE(shown.expired()) << "a covered picker keeps no listing";
    EXPECT_EQ(below.picker->itemCount(), 3u);
    EXPECT_EQ(below.picker->selectedItem(), core::Text("Plant-1")) << "a flow may still read it";
    EXPECT_EQ(below.picker->seek("plant", 0), -1);

    below.setCovered(false);
    EXPECT_EQ(below.picker->itemCount(), 2u);
    EXPECT_EQ(below.picker->itemAt(0), core::Text("Plant-1"));
    EXPECT_FALSE(below.picker->hasSelection()) << "its items are others now";
}

} // namespace
