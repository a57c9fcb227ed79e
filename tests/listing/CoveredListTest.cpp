// A list of the register under another page keeps nothing of it, so that the pages a person
// leaves below keep nothing however often the register changes; shown again, it lists the
// register as the file holds it then.
#include "../store/StoreSandbox.hpp"

#include <records/ListingSources.hpp>
#include <records/LocalStore.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Page.hpp>
#include <toolkit/RowList.hpp>

#include <memory>
#include <string>

namespace {

using records::LocalStore;
using records::StoredRecord;

class CoveredListTest : public storetest::StoreSandbox {};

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
    std::vector<StoredRecord> stored(3);
    {
        LocalStore store;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            stored[i].keyText = "Plant-" + std::to_string(i);
            store.insertRecord(stored[i]);
        }
    }
    toolkit::Window window;
    window.showAsKey();
    auto made = std::make_unique<RegisterPage>();
    auto& below = *made;
    std::weak_ptr<const records::RecordListing> shown;
    {
        LocalStore store;
        shown = store.listShared();
    }
    (void)window.modalStack().present(std::move(made));
    ASSERT_EQ(below.list->items().size(), 3u);

    // The register changes, then the page is covered: the listing it showed is let go.
    {
        LocalStore store;
        store.deleteRecord(stored[0]);
        (void)store.listShared();
    }
    EXPECT_FALSE(shown.expired()) << "the list still shows it";
    (void)window.modalStack().present(std::make_unique<toolkit::Page>());
    EXPECT_TRUE(shown.expired()) << "a covered list keeps no listing";
    EXPECT_EQ(below.list->items().size(), 3u) << "it keeps the count it showed";

    {
        LocalStore store;
        StoredRecord added;
        added.keyText = "Plant-3";
        store.insertRecord(added);
    }
    below.setCovered(false);
    ASSERT_EQ(below.list->items().size(), 3u);
    EXPECT_EQ(keyTextAt(*below.list, 0), "Plant-1");
    EXPECT_EQ(keyTextAt(*below.list, 2), "Plant-3");
    EXPECT_FALSE(below.list->rows().empty()) << "its rows are made again";
}

} // namespace
