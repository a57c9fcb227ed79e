#pragma once
// The record a list row or a bound view shows: any described record, typed on the way out.
#include "core/Property.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeindex>
#include <vector>

namespace toolkit {

class Item {
public:
    Item() = default;

    template <core::Described R> static Item of(R record) {
        return sharing(std::make_shared<const R>(std::move(record)));
    }

    // An item that shares a record kept elsewhere (one of many kept together).
    template <core::Described R> static Item sharing(std::shared_ptr<const R> record) {
        Item item;
        item.object_ = std::move(record);
        item.type_ = typeid(R);
        item.lookup_ = [](const void* object, std::string_view name) -> core::Text {
            if (auto property = core::findProperty<R>(name)) {
                return property->get(*static_cast<const R*>(object));
            }
            return std::nullopt;
        };
        return item;
    }

    explicit operator bool() const { return object_ != nullptr; }

    // The record when the item holds an R, else null.
    template <class R> const R* as() const {
        return object_ && type_ == typeid(R) ? static_cast<const R*>(object_.get()) : nullptr;
    }

    // The named property as text; none when it is missing or the item has no such property.
    core::Text property(std::string_view name) const {
        return object_ ? lookup_(object_.get(), name) : std::nullopt;
    }

private:
    std::shared_ptr<const void> object_;
    std::type_index type_ = typeid(void);
    core::Text (*lookup_)(const void*, std::string_view) = nullptr;
};

// What a list or picker shows, read by position from wherever it is kept: the view holds the
// source, never a copy of what it lists, so that views of the same rows share them.
template <class T> class Source {
public:
    virtual ~Source() = default;
    virtual std::size_t count() const = 0;
    // The item at `index`, below count().
    virtual T itemAt(std::size_t index) const = 0;
    // What a view under another page keeps of `self` (this source), and what it shows again once
    // uncovered. A source that reads stored data may give it back meanwhile and keep its count;
    // by default the source is kept as it is.
    virtual std::shared_ptr<const Source> whileCovered(std::shared_ptr<const Source> self) const {
        return self;
    }
    virtual std::shared_ptr<const Source> onceShown(std::shared_ptr<const Source> self) const {
        return self;
    }

    // A source whose items are one snapshot of data kept elsewhere (a register read from a file)
    // names each item by a key that stays with it in every later snapshot, so that a view keeps
    // a choice on the item chosen, not on its position. None: an item without a key yet (still
    // being read), which cannot be chosen; a source of plain items has no keys at all.
    virtual bool hasKeys() const { return false; }
    // Whether every item's key is known (not while the rest are still being read).
    virtual bool holdsEveryKey() const { return true; }
    virtual std::optional<std::int64_t> keyAt(std::size_t) const { return std::nullopt; }
    virtual std::optional<std::size_t> indexOfKey(std::int64_t) const { return std::nullopt; }
    // The view that shows this source tells it how to hear of a newer snapshot; once told, it
    // takes newer(self) at once. One view per source; the source calls it on the UI thread.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): an override keeps it; this one has none
    virtual void onNewer(std::function<void()> /*tell*/) const {}
    virtual std::shared_ptr<const Source> newer(std::shared_ptr<const Source> self) const {
        return self;
    }
};
using ItemSource = Source<Item>;

// Texts read by position, which also answer type-ahead: a source that keeps its texts elsewhere
// (a database) asks there rather than reading every text.
class TextSource : public Source<core::Text> {
public:
    // The first position in [from, end) whose text starts with `prefix`, ASCII letters of either
    // case alike; none when no text there does. This one reads the texts one by one.
    virtual std::optional<std::size_t> seek(std::string_view prefix, std::size_t from,
                                            std::size_t end) const;
    // A search that may grow with what the source keeps elsewhere answers later, sought off the
    // UI thread: the first position from `from` on, going round past the end, whose text starts
    // with `prefix`, given to `answer` on the UI thread. False: the source answers at once
    // through seek().
    virtual bool seekLater(
        std::string_view /*prefix*/, std::size_t /*from*/,
        // NOLINTNEXTLINE(performance-unnecessary-value-param): an override keeps it; not this one
        std::function<void(std::optional<std::size_t>)> /*answer*/) const {
        return false;
    }
    // Whether its texts are read from where they lie as they are shown (a listing of the
    // store), so that a picker of them is drawn as a list that asks for those it shows.
    virtual bool readAsShown() const { return true; }
};

// A few texts kept in a vector of their own, which every picker of them may share: drawn whole,
// as texts added one by one are.
class KeptTexts final : public TextSource {
public:
    explicit KeptTexts(std::vector<core::Text> texts) : texts_(std::move(texts)) {}
    std::size_t count() const override { return texts_.size(); }
    core::Text itemAt(std::size_t index) const override { return texts_[index]; }
    bool readAsShown() const override { return false; }

private:
    std::vector<core::Text> texts_;
};
// Whether `text` starts with `prefix`, ASCII letters of either case alike (as SQLite's NOCASE).
bool startsAlike(std::string_view text, std::string_view prefix);

// A source of items kept in a vector of its own.
template <class T> class KeptSource final : public Source<T> {
public:
    explicit KeptSource(std::vector<T> items) : items_(std::move(items)) {}
    std::size_t count() const override { return items_.size(); }
    T itemAt(std::size_t index) const override { return items_[index]; }

private:
    std::vector<T> items_;
};

// A view's items as a range read by position; nothing is copied until an item is read.
template <class T> class ItemRange {
public:
    explicit ItemRange(const Source<T>& source) : source_(&source) {}
    std::size_t size() const { return source_->count(); }
    bool empty() const { return size() == 0; }
    T operator[](std::size_t index) const { return source_->itemAt(index); }

    class iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Source<T>* source, std::size_t at) : source_(source), at_(at) {}
        T operator*() const { return source_->itemAt(at_); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            auto before = *this;
            ++at_;
            return before;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        const Source<T>* source_ = nullptr;
        std::size_t at_ = 0;
    };
    iterator begin() const { return iterator(source_, 0); }
    iterator end() const { return iterator(source_, size()); }

private:
    const Source<T>* source_;
};

// Items of every record; the records are kept once, together, for as long as any item lives: no
// allocation per record, which counts in a list of a hundred thousand.
template <core::Described R> std::vector<Item> itemsOf(std::vector<R>&& records) {
    auto kept = std::make_shared<const std::vector<R>>(std::move(records));
    std::vector<Item> items;
    items.reserve(kept->size());
    for (const auto& record : *kept) {
        items.push_back(Item::sharing(std::shared_ptr<const R>(kept, &record)));
    }
    return items;
}

template <core::Described R> std::vector<Item> itemsOf(const std::vector<R>& records) {
    return itemsOf(std::vector<R>(records));
}

} // namespace toolkit
