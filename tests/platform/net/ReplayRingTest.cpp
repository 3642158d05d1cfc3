/*
 * Checks a bounded store of sent messages that numbers them from zero and replays those from a
 * given number on. Messages are pushed, the oldest give way when space runs out, and a replay
 * either delivers all that was asked for or nothing. Contents are computed from the message's
 * number, so a test can rebuild what it expects instead of keeping copies.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "platform/net/ReplayRing.h"

namespace bl::test {
namespace {

// Bytes count up from the low byte of n and wrap at 256: Message(7, 5) is 7, 8, 9, 10, 11.
std::vector<uint8_t> Message(uint32_t n, size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(n));
  return bytes;
}

// For replays that must succeed; a refused one fails the test here. The bytes are copied, since
// the callback gets only a view of them.
std::vector<std::vector<uint8_t>> From(const net::ReplayRing& ring, uint32_t from) {
  std::vector<std::vector<uint8_t>> out;
  EXPECT_TRUE(ring.ReplayFrom(from, [&](std::span<const uint8_t> b) { out.emplace_back(b.begin(), b.end()); }));
  return out;
}

TEST(ReplayRing, NumbersMessagesAndReplaysThoseFromAGivenOne) {
  net::ReplayRing ring(1024);
  for (uint32_t n = 0; n < 5; ++n) ring.Push(Message(n, 10 + n));
  EXPECT_EQ(ring.next(), 5u);
  EXPECT_EQ(ring.oldest(), 0u);
  auto replayed = From(ring, 2);
  ASSERT_EQ(replayed.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(replayed[i], Message(2 + i, 12 + i));
  // Asking from next() is valid and yields nothing, while one number further is refused.
  EXPECT_TRUE(From(ring, 5).empty()) << "everything was received: nothing to replay";
  EXPECT_FALSE(ring.Holds(6)) << "more received than was ever sent";
}

TEST(ReplayRing, DropsTheOldestToMakeRoomAndKeepsMessagesWhole) {
  // Sizes that do not divide the store, so that messages and lengths wrap around its end.
  net::ReplayRing ring(100);
  // Sizes run from 7 to 11 bytes, 360 in all, so the ring of 100 has to drop messages several
  // times over.
  for (uint32_t n = 0; n < 40; ++n) ring.Push(Message(n, 7 + n % 5));
  EXPECT_EQ(ring.next(), 40u);
  EXPECT_GT(ring.oldest(), 0u);
  EXPECT_LE(ring.bytes(), 100u);
  EXPECT_FALSE(ring.Holds(ring.oldest() - 1));
  size_t called = 0;
  EXPECT_FALSE(ring.ReplayFrom(0, [&](auto) { ++called; }));
  EXPECT_EQ(called, 0u) << "a replay with a gap replays nothing";
  auto replayed = From(ring, ring.oldest());
  ASSERT_EQ(replayed.size(), ring.next() - ring.oldest());
  for (uint32_t i = 0; i < replayed.size(); ++i) {
    const uint32_t n = ring.oldest() + i;
    EXPECT_EQ(replayed[i], Message(n, 7 + n % 5)) << n;
  }
}

TEST(ReplayRing, GrowsUpToItsCapacityWithoutLosingOrder) {
  net::ReplayRing ring(64 * 1024);
  for (uint32_t n = 0; n < 3000; ++n) ring.Push(Message(n, 20));
  // A 20-byte message takes 24 bytes of the ring. 65536 / 24 gives 2730 whole messages, so the
  // oldest of 3000 is number 270.
  EXPECT_EQ(ring.oldest(), 3000u - (64 * 1024) / 24);
  auto replayed = From(ring, 2990);
  ASSERT_EQ(replayed.size(), 10u);
  EXPECT_EQ(replayed.back(), Message(2999, 20));
}

TEST(ReplayRing, AMessageLargerThanTheRingLeavesNothingToReplayBeforeIt) {
  net::ReplayRing ring(64);
  ring.Push(Message(0, 10));
  // Too big to be stored, yet it takes number 1 and empties the ring. A receiver still lacking it
  // cannot be served, so 0 and 1 are gone, while 2 is the next number and needs no replay.
  ring.Push(Message(1, 100));
  EXPECT_EQ(ring.next(), 2u);
  EXPECT_FALSE(ring.Holds(0));
  EXPECT_FALSE(ring.Holds(1));
  EXPECT_TRUE(ring.Holds(2));
  ring.Push(Message(2, 10));
  EXPECT_EQ(From(ring, 2), std::vector<std::vector<uint8_t>>{Message(2, 10)});
}

TEST(ReplayRing, ClearNumbersFromZeroAgain) {
  net::ReplayRing ring(256);
  for (uint32_t n = 0; n < 30; ++n) ring.Push(Message(n, 9));
  ring.Clear();
  EXPECT_EQ(ring.next(), 0u);
  EXPECT_EQ(ring.bytes(), 0u);
  // The 7 only seeds the contents; the message gets number 0, as the first after the clear.
  ring.Push(Message(7, 5));
  EXPECT_EQ(From(ring, 0), std::vector<std::vector<uint8_t>>{Message(7, 5)});
}

}  // namespace
}  // namespace bl::test
