// The store that holds no more than a bound in bytes: the least recently
// used values go first, a value asked for is used again, and the value put
// last stays whatever it costs.
#include <gtest/gtest.h>

#include <string>

#include "app/bytes_lru.h"

namespace brv {
namespace {

TEST(BytesLru, DropsTheLeastRecentlyUsedPastItsBound) {
  BytesLru<int> lru(3000);
  lru.put("a", 1, 800);
  lru.put("b", 2, 800);
  lru.put("c", 3, 800);
  ASSERT_NE(lru.find("a"), nullptr);  // now newer than b
  lru.put("d", 4, 800);
  EXPECT_EQ(lru.find("b"), nullptr);
  for (const char* kept : {"a", "c", "d"}) EXPECT_NE(lru.find(kept), nullptr) << kept;
  EXPECT_LE(lru.heldBytes(), 3000);

  // Replacing a key counts its new cost only.
  const qint64 before = lru.heldBytes();
  lru.put("a", 5, 100);
  EXPECT_EQ(*lru.find("a"), 5);
  EXPECT_EQ(lru.heldBytes(), before - 700);

  // Keys count too: ever new long names of empty values stay bounded.
  for (int i = 0; i < 1000; ++i) lru.put(std::to_string(i) + std::string(500, 'k'), i, 0);
  EXPECT_LE(lru.heldBytes(), 3000);
  EXPECT_NE(lru.find("999" + std::string(500, 'k')), nullptr);

  // What alone is past the bound stays until the next put; erasing frees it.
  lru.put("huge", 6, 10000);
  EXPECT_EQ(lru.size(), 1u);
  EXPECT_EQ(*lru.find("huge"), 6);
  lru.erase("huge");
  EXPECT_EQ(lru.heldBytes(), 0);
}

}  // namespace
}  // namespace brv
