// A list or picker of the register under another page keeps nothing of it, so that the pages a
// person leaves below keep nothing however often the register changes; shown again, it shows the
// register as the file holds it then.
#include "../store/StoreSandbox.hpp"

#include <records/LocalStore.hpp>
#include <register_listing/RegisterSources.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Page.hpp>
#include <toolkit/Picker.hpp>
#include <toolkit/RowList.hpp>

#include <memory>
#include <string>
#include <type_traits>

namespace {

using records::LocalStore;
using records::StoredRecord;

// A page of one view of the register, as a screen makes it: the register list, or a plant
// picker of care advice.
template <class Shown> class RegisterPage : public toolkit::Page {
public:
    RegisterPage() {
        auto made = std::make_unique<Shown>();
        LocalStore store;
        if constexpr (std::is_same_v<Shown, toolkit::RowList>) {
            made->setItemSource(screens::registerItems(store.listShared()));
        } else {
            made->setItemSource(screens::registerTags(store.listShared()));
        }
        view = made.get();
        setContent(std::move(made));
    }
    Shown* view = nullptr;
};

class CoveredListTest : public storetest::StoreSandbox {
protected:
    void SetUp() override {
        StoreSandbox::SetUp();
        window.showAsKey();
    }
    // A page of one view of the register on top.
    template <class Shown> RegisterPage<Shown>& present() {
        auto made = std::make_unique<RegisterPage<Shown>>();
        auto& page = *made;
        (void)window.modalStack().present(std::move(made));
        return page;
    }
    // Another page over it.
    void cover() { (void)window.modalStack().present(std::make_unique<toolkit::Page>()); }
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

    toolkit::Window window;
};

std::string keyTextAt(const toolkit::RowList& list, std::size_t index) {
    const auto* record = list.items()[index].as<StoredRecord>();
    return record && record->keyText ? *record->keyText : std::string("(none)");
}

TEST_F(CoveredListTest, KeepsNoListingAndListsTheRegisterAsItIsOnceShown) {
    const auto stored = storeThree();
    auto& below = present<toolkit::RowList>();
    const auto shown = listingNow();
    ASSERT_EQ(below.view->items().size(), 3u);

    // The register changes, then the page is covered: the listing it showed is let go.
    remove(stored[0]);
    EXPECT_FALSE(shown.expired()) << "the list still shows it";
    cover();
    EXPECT_TRUE(shown.expired()) << "a covered list keeps no listing";
    EXPECT_EQ(below.view->items().size(), 3u) << "it keeps the count it showed";

    add("Plant-3");
    below.setCovered(false);
    ASSERT_EQ(below.view->items().size(), 3u);
    EXPECT_EQ(keyTextAt(*below.view, 0), "Plant-1");
    EXPECT_EQ(keyTextAt(*below.view, 2), "Plant-3");
    EXPECT_FALSE(below.view->rows().empty()) << "its rows are made again";
}

TEST_F(CoveredListTest, APickerKeepsNoListingButItsChoice) {
    const auto stored = storeThree();
    auto& below = present<toolkit::Picker>();
    const auto shown = listingNow();
    below.view->setSelectedIndex(1);

    remove(stored[0]);
    cover();
    EXPECT_TRUE(shown.expired()) << "a covered picker keeps no listing";
    EXPECT_EQ(below.view->itemCount(), 3u);
    EXPECT_EQ(below.view->selectedItem(), core::Text("Plant-1")) << "a flow may still read it";
    EXPECT_EQ(below.view->seek("plant", 0), -1);

    below.setCovered(false);
    EXPECT_EQ(below.view->itemCount(), 2u);
    EXPECT_EQ(below.view->itemAt(0), core::Text("Plant-1"));
    EXPECT_EQ(below.view->selectedIndex(), 0) << "the plant chosen stays chosen where it is now";
    EXPECT_EQ(below.view->selectedKey(), stored[1].id);
}

TEST_F(CoveredListTest, ASourceSetAfterTheViewWasCoveredIsKeptAsACoveredOne) {
    // As a registration answered after a person left its page sets the list anew.
    storeThree();
    auto& list = present<toolkit::RowList>();
    auto& picker = present<toolkit::Picker>();
    cover();
    add("Plant-3");
    const auto listing = listingNow();
    list.view->setItemSource(screens::registerItems(listing.lock()));
    picker.view->setItemSource(screens::registerTags(listing.lock()));
    EXPECT_EQ(list.view->items().size(), 4u);
    EXPECT_EQ(picker.view->itemCount(), 4u);
    EXPECT_TRUE(list.view->rows().empty());
    // The register moves on: nothing holds the listing they were given.
    add("Plant-4");
    (void)listingNow();
    EXPECT_TRUE(listing.expired()) << "a covered view keeps nothing of the register";

    // Shown again, each lists the register as it is then.
    list.setCovered(false);
    picker.setCovered(false);
    ASSERT_EQ(list.view->items().size(), 5u);
    EXPECT_EQ(keyTextAt(*list.view, 4), "Plant-4");
    EXPECT_EQ(picker.view->itemAt(4), core::Text("Plant-4"));
}

} // namespace
