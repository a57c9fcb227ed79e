#pragma once
// The bytes that wait in the pages' queues to go out, each message counted once however many
// queues hold it, against the budget they share.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

namespace display::detail {

class QueuedBytes {
public:
    explicit QueuedBytes(std::size_t budget) : budget_(budget) {}

    // A queue took `body`, or let it go.
    void hold(const std::string& body);
    void release(const std::string& body);
    std::size_t total() const { return total_; }
    // Whether more waits than the budget, taken as at least `least`: a window far larger than the
    // budget still goes out whole, to one page at a time.
    bool overBudget(std::size_t least) const { return total_ > std::max(budget_, least); }

private:
    std::map<const std::string*, std::size_t> holders_; // how many queue entries hold each message
    std::size_t total_ = 0;
    std::size_t budget_;
};

} // namespace display::detail
