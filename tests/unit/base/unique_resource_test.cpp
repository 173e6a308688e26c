/*
 * Checks when UniqueResource closes the value it owns, using a policy that records each close in a
 * shared list instead of freeing anything. The fixture empties that list before each test.
 */
#include "base/unique_resource.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace nocto {
namespace {

// Records every value closed, so a test sees double closes and leaks alike.
std::vector<int> closed;

struct FdLikePolicy {
  using Value = int;
  // Marks an owner that holds nothing; this value must never reach close.
  static Value invalid() { return -1; }
  static void close(Value value) { closed.push_back(value); }
};
using Owner = UniqueResource<FdLikePolicy>;

class UniqueResourceTest : public ::testing::Test {
 protected:
  // The list outlives each test, and owners destroyed at the end of one still add to it.
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueResourceTest, ClosesOnceWhenItGoesOutOfScope) {
  { Owner owner(7); }
  EXPECT_EQ(closed, std::vector<int>{7});
}

TEST_F(UniqueResourceTest, NeverClosesTheInvalidValue) {
  { Owner owner; }
  { Owner owner(-1); }
  EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueResourceTest, ResetClosesTheOldValue) {
  Owner owner(3);
  owner.reset(4);
  EXPECT_EQ(closed, std::vector<int>{3});
  owner.reset();
  EXPECT_EQ(closed, (std::vector<int>{3, 4}));
  EXPECT_FALSE(owner.valid());
}

TEST_F(UniqueResourceTest, MovingHandsOverWithoutClosing) {
  Owner a(5);
  Owner b(std::move(a));
  EXPECT_TRUE(closed.empty());
  EXPECT_FALSE(a.valid());
  Owner c(6);
  c = std::move(b);
  // Only the 6 that c held is closed; the 5 has passed from a through b to c and is still open.
  EXPECT_EQ(closed, std::vector<int>{6});
  EXPECT_EQ(c.get(), 5);
}

TEST_F(UniqueResourceTest, ReleaseGivesUpOwnership) {
  Owner owner(8);
  EXPECT_EQ(owner.release(), 8);
  EXPECT_FALSE(owner.valid());
  EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueResourceTest, PutClosesWhatIsHeldAndTakesTheNewValue) {
  Owner owner(1);
  *owner.put() = 2;
  EXPECT_EQ(closed, std::vector<int>{1});
  EXPECT_EQ(owner.get(), 2);
}

}  // namespace
}  // namespace nocto
