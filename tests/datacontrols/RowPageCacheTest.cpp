/*
 * Checks which page a full cache gives up. Finding a page and storing it both count as use, so the
 * tests touch pages in a chosen order, overfill the cache and look for the gap.
 */
#include "datacontrols/RowPageCache.h"

#include <gtest/gtest.h>

namespace {

RowPageCache::Page PageOf(const QString& text) {
    return {{text}};
}

} // namespace

TEST(RowPageCache, DropsTheLeastRecentlyUsedPageWhenFull) {
    RowPageCache cache(3);
    cache.Store(0, PageOf("a"));
    cache.Store(1, PageOf("b"));
    cache.Store(2, PageOf("c"));
    ASSERT_NE(cache.Find(0), nullptr); // 0 is now the most recent; 1 the oldest
    cache.Store(3, PageOf("d"));

    EXPECT_EQ(cache.PageCount(), 3);
    // Pages were used in the order 0, 1, 2, 0, so storing 3 pushes out 1.
    EXPECT_EQ(cache.Find(1), nullptr);
    ASSERT_NE(cache.Find(0), nullptr);
    EXPECT_EQ(cache.Find(0)->at(0).at(0), "a");
    EXPECT_NE(cache.Find(2), nullptr);
    EXPECT_NE(cache.Find(3), nullptr);
}

TEST(RowPageCache, StoringAHeldPageReplacesItWithoutGrowing) {
    RowPageCache cache(2);
    cache.Store(0, PageOf("old"));
    cache.Store(1, PageOf("b"));
    cache.Store(0, PageOf("new")); // and makes it the most recent
    // Had the second store of 0 not counted as use, 0 would go here instead of 1.
    cache.Store(2, PageOf("c"));

    EXPECT_EQ(cache.PageCount(), 2);
    ASSERT_NE(cache.Find(0), nullptr);
    EXPECT_EQ(cache.Find(0)->at(0).at(0), "new");
    EXPECT_EQ(cache.Find(1), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.PageCount(), 0);
    EXPECT_EQ(cache.Find(0), nullptr);
}
