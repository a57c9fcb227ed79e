#pragma once
// Queries over the rows of a record type's table (Connection::table<R>()).
#include "orm/Connection.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace orm {

// A query over the rows of R's table: all of them or those that hold given values, optionally
// ordered ascending by one property. It runs when iterated, listed or asked for its first row;
// rows are materialised one at a time through R's setters.
template <core::Described R> class TableQuery {
public:
    explicit TableQuery(Connection& connection) : connection_(&connection) {}

    // Ascending by the property that `member` is; throws std::invalid_argument for a member
    // that is not one of R's properties.
    template <class M> TableQuery orderBy(M R::*member) const {
        TableQuery ordered = *this;
        ordered.selection_.orderColumn = detail::columnOf(member, "ordering");
        return ordered;
    }

    // Only the rows whose property `member` holds exactly `value`: texts compare byte for
    // byte, whatever the column's collation, and a missing text matches only a missing one.
    // Several conditions must all hold. Throws std::invalid_argument for a member that is not
    // one of R's properties.
    TableQuery where(core::Text R::*member, const core::Text& value) const {
        return matching(member, value ? Held(*value) : Held(nullptr));
    }
    TableQuery where(std::int32_t R::*member, std::int32_t value) const {
        return matching(member, Held(std::int64_t{value}));
    }

    // Only the rows whose integer property `member` lies from `from` on and below `end`.
    TableQuery within(std::int32_t R::*member, std::int64_t from, std::int64_t end) const {
        TableQuery ranged = *this;
        ranged.selection_.ranges.push_back({detail::columnOf(member, "ranged"), from, end});
        return ranged;
    }
    // Only the rows whose text property `member` starts with `prefix`; with `anyCase`, ASCII
    // letters of either case alike, as an index made with noCase compares them. A missing text
    // starts with nothing.
    TableQuery startingWith(core::Text R::*member, std::string_view prefix,
                            bool anyCase = false) const {
        TableQuery ranged = *this;
        ranged.selection_.ranges.push_back(
            detail::prefixRange(detail::columnOf(member, "ranged"), prefix, anyCase));
        return ranged;
    }
    // At most `count` rows.
    TableQuery limit(std::size_t count) const {
        TableQuery limited = *this;
        limited.selection_.limit = static_cast<std::int64_t>(count);
        return limited;
    }
    // Found through the index of the first range's property (made with the same case rule);
    // the query fails with Error on a file without it.
    TableQuery throughIndex() const { return along(detail::Selection::Path::ThroughIndex); }
    // Found by walking the rows in the order asked, leaving the first range's index aside: for
    // a range that many rows hold, the first in that order is near.
    TableQuery walkingInOrder() const { return along(detail::Selection::Path::InOrder); }

    // How many rows the query has (no more than its limit); none is read.
    std::int64_t count() const {
        detail::Selection counting = selection_;
        counting.reading = detail::Selection::Reading::Count;
        counting.limit = -1;
        auto rows = connection_->query(detail::mappingOf<R>(), counting);
        const std::int64_t all = rows.next() ? rows.number(0) : 0;
        return selection_.limit >= 0 ? std::min(all, selection_.limit) : all;
    }

    // The identities of the rows, in order, each given to `take`: nothing else of them is read.
    template <class Take> void readIdentities(Take&& take) const {
        detail::Selection identities = selection_;
        identities.reading = detail::Selection::Reading::Identities;
        auto rows = connection_->query(detail::mappingOf<R>(), identities);
        while (rows.next()) {
            take(rows.integer(0));
        }
    }

    // The first row of the query, if there is one; no other row is read.
    std::optional<R> first() const {
        detail::Selection limited = selection_;
        limited.limit = 1;
        auto rows = connection_->query(detail::mappingOf<R>(), limited);
        if (!rows.next()) {
            return std::nullopt;
        }
        R record{};
        detail::readRow(rows, record);
        return record;
    }

    // Whether the query has a row; none is read, so a row that would not fit R still counts.
    bool hasRows() const {
        detail::Selection limited = selection_;
        limited.limit = 1;
        return connection_->query(detail::mappingOf<R>(), limited).next();
    }

    class iterator {
    public:
        using value_type = R;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        explicit iterator(detail::Rows rows) : rows_(std::move(rows)) { ++*this; }

        const R& operator*() const { return record_; }
        const R* operator->() const { return &record_; }
        iterator& operator++() {
            if (rows_ && rows_->next()) {
                record_ = R{};
                detail::readRow(*rows_, record_);
            } else {
                rows_.reset();
            }
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !rows_.has_value(); }

    private:
        std::optional<detail::Rows> rows_;
        R record_{};
    };

    iterator begin() const {
        return iterator(connection_->query(detail::mappingOf<R>(), selection_));
    }
    std::default_sentinel_t end() const { return {}; }

    // Reads every row, in order, into the record that `target()` gives for it: rows go straight
    // where they are kept, without a list in between.
    template <class Target> void readInto(Target&& target) const {
        auto rows = connection_->query(detail::mappingOf<R>(), selection_);
        while (rows.next()) {
            R& record = target();
            detail::readRow(rows, record);
        }
    }

    std::vector<R> toList() const {
        std::vector<R> list;
        auto rows = connection_->query(detail::mappingOf<R>(), selection_);
        while (rows.next()) {
            detail::readRow(rows, list.emplace_back());
        }
        return list;
    }

private:
    using Held = decltype(detail::Selection::Match::value);

    TableQuery along(detail::Selection::Path path) const {
        TableQuery found = *this;
        found.selection_.path = path;
        return found;
    }

    template <class M> TableQuery matching(M R::*member, Held value) const {
        TableQuery filtered = *this;
        filtered.selection_.matches.push_back(
            {detail::columnOf(member, "compared"), std::move(value)});
        return filtered;
    }

    Connection* connection_;
    detail::Selection selection_;
};

} // namespace orm
