/*
 * Checks who closes a handle, using plain integers and traits that record each close instead of
 * releasing anything. The handles live in an inner block, so the record can be read after their
 * destructors have run.
 */
#include "platform/scoped_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"

namespace {

// Shared by both tests because close() is static, so each test clears it first.
std::vector<int> closed;

// Both 0 and -1 mean none, as with Windows handles.
struct CountingTraits {
  using Value = int;
  static Value invalid() { return -1; }
  static bool valid(Value v) { return v > 0; }
  static void close(Value v) { closed.push_back(v); }
};
using Counted = platform::ScopedHandle<CountingTraits>;

TEST(ScopedHandle, ClosesEachValueOnceWhereverItIsMoved) {
  closed.clear();
  {
    Counted a(platform::backend::adopt, 7);
    Counted b = std::move(a);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), 7);
    Counted c(platform::backend::adopt, 8);
    c = std::move(b);  // 8 goes now, 7 with c
    EXPECT_EQ(closed, std::vector<int>{8});
    // Moving a handle onto itself must neither close nor lose its value.
    c = std::move(c);
    EXPECT_TRUE(c.valid());
  }
  EXPECT_EQ(closed, (std::vector<int>{8, 7}));
}

TEST(ScopedHandle, NoneIsNeverClosedAndReleaseGivesUpOwnership) {
  closed.clear();
  {
    Counted none;
    Counted zero(platform::backend::adopt, 0);
    EXPECT_FALSE(zero.valid());
    Counted kept(platform::backend::adopt, 5);
    EXPECT_EQ(kept.release(), 5);
    EXPECT_FALSE(kept.valid());
  }
  EXPECT_TRUE(closed.empty());
}

}  // namespace
