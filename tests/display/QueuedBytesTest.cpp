// What waits to go out to pages, as the pages' queues hold it: each message counted once however
// many queues hold it, and the budget they share.
#include "QueuedBytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using display::detail::QueuedBytes;

TEST(QueuedBytesTest, AMessageInManyQueuesCountsOnceUntilTheLastLetsItGo) {
    QueuedBytes queued(1000);
    const std::string changes(300, 'c');
    const std::string snapshot(500, 's');
    for (int page = 0; page < 3; ++page) {
        queued.hold(changes);
    }
    queued.hold(snapshot);
    EXPECT_EQ(queued.total(), 800u);
    queued.release(changes);
    queued.release(changes);
    EXPECT_EQ(queued.total(), 800u) << "one queue still holds the changes";
    queued.release(changes);
    EXPECT_EQ(queued.total(), 500u);
    queued.release(changes); // let go more often than held: nothing is counted twice
    queued.release(snapshot);
    EXPECT_EQ(queued.total(), 0u);
}

TEST(QueuedBytesTest, TheBudgetGrowsToLetAWindowLargerThanItGoOutWhole) {
    QueuedBytes queued(1000);
    const std::string window(1500, 'w');
    queued.hold(window);
    EXPECT_TRUE(queued.overBudget(0));
    EXPECT_FALSE(queued.overBudget(2 * window.size()));
    const std::string another(1600, 'w');
    queued.hold(another);
    EXPECT_TRUE(queued.overBudget(2 * window.size()));
}

} // namespace
