// One player of a room cut off from the server's namespace while the others play on: back
// within the grace it takes its place again, past it its place is gone.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/ServerInNamespace.h"
#include "platform/net/RoomHost.h"

namespace bl::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int32_t kStride = 1000;  // a call's value: its sender's index times this, plus its number

template <int GraceSeconds>
class CutOff : public ServerInNamespaceTest {
 protected:
  // The game notices the cut within a second or two; the server's own peer timeout is fixed at
  // 5 to 15 s, so the server notices last.
  CutOff() : ServerInNamespaceTest({"--grace", std::to_string(GraceSeconds)}, net::EnetLinkOptions{1000, 2000}) {}

  size_t players() const { return views.size(); }
  Counter* CopyOf(size_t i, int32_t viewId) {
    net::NetworkView* v = service(i).FindView(viewId);
    return v ? v->gameObject().GetComponent<Counter>() : nullptr;
  }
  // A Counter of each of the n players in the room, on every client; views[i] is client i's.
  void RoomWithCounters(size_t n) {
    FillRoom(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
      SceneObject* made = service(i).Instantiate("Counter", glm::vec3(0), glm::quat(1, 0, 0, 0));
      ASSERT_NE(made, nullptr);
      views.push_back(made->GetComponent<net::NetworkView>()->viewId());
    }
    ASSERT_TRUE(PumpUntil([&] {
      for (size_t i = 0; i < n; ++i)
        for (int32_t v : views)
          if (!CopyOf(i, v)) return false;
      return true;
    }));
    for (size_t i = 0; i < n; ++i) heard(i).lines.clear();
  }
  // Only the other clients' packets get through from now on.
  void Cut(size_t cut) {
    std::vector<uint16_t> kept;
    for (size_t i = 0; i < players(); ++i) {
      if (i == cut) continue;
      kept.push_back(enet().LocalPort(world(i)));
      ASSERT_NE(kept.back(), 0) << "client " << i + 1 << " has no link";
    }
    ns->PartitionExcept(kept);
  }
  bool OthersSeeAway(size_t cut, bool away) {
    const int32_t actor = service(cut).localActor();
    for (size_t i = 0; i < players(); ++i)
      if (i != cut && service(i).IsAway(actor) != away) return false;
    return true;
  }
  // Each client calls its own Counter on every client, the cut one too.
  void CallFromEach(int32_t n) {
    for (size_t i = 0; i < players(); ++i) {
      const Value args[] = {static_cast<int32_t>(i) * kStride + n};
      Counter* own = CopyOf(i, views[i]);
      ASSERT_NE(own, nullptr) << "client " << i + 1 << " lost its object";
      ASSERT_TRUE(own->view().Rpc("AddNetwork", net::RpcTarget::All, args));
    }
  }

  std::vector<int32_t> views;
};

using NetCutOff = CutOff<10>;

TEST_F(NetCutOff, AClientCutOffForFiveSecondsComesBackWithItsPlaceItsObjectsAndEveryCallOnceInOrder) {
  constexpr size_t kCut = 0;  // the master, which stays master
  RoomWithCounters(4);
  const int32_t actor = service(kCut).localActor();

  Cut(kCut);
  const Clock::time_point cutAt = Clock::now();
  int32_t calls = 0;
  // Four calls a second from each. The server notices by its own timeout, 5 s after the
  // first packet it got no answer to at the soonest: the cut lasts until it has.
  while (Clock::now() - cutAt < 5s || !OthersSeeAway(kCut, true)) {
    ASSERT_LT(Clock::now() - cutAt, 16s) << "the server never noticed the cut";
    ASSERT_NO_FATAL_FAILURE(CallFromEach(calls++));
    PumpFor(250ms);
  }
  EXPECT_TRUE(service(kCut).reconnecting()) << "the game never noticed the cut";
  EXPECT_TRUE(service(kCut).InRoom());
  // Only the one was cut off: the others played on, and none of theirs reached it.
  for (size_t i = 0; i < players(); ++i) {
    if (i == kCut) continue;
    EXPECT_FALSE(service(i).reconnecting()) << "client " << i + 1;
    for (size_t s = 0; s < players(); ++s) {
      if (s == kCut) continue;
      ASSERT_NE(CopyOf(i, views[s]), nullptr);
      EXPECT_EQ(CopyOf(i, views[s])->log.size(), static_cast<size_t>(calls)) << i + 1 << " of " << s + 1;
    }
    ASSERT_NE(CopyOf(kCut, views[i]), nullptr);
    EXPECT_EQ(CopyOf(kCut, views[i])->log.size(), 0u) << "client " << i + 1 << "'s calls got through";
  }
  ns->Heal();
  RecordProperty("cutMs", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cutAt).count()));
  EXPECT_GT(ns->Dropped(), 0u);

  ASSERT_TRUE(PumpUntil([&] { return !service(kCut).reconnecting() && OthersSeeAway(kCut, false); }, 5s))
      << "the cut client did not take its place back";
  const size_t perObject = static_cast<size_t>(calls);
  const bool arrived = PumpUntil(
      [&] {
        for (size_t i = 0; i < players(); ++i)
          for (int32_t v : views)
            if (!CopyOf(i, v) || CopyOf(i, v)->log.size() < perObject) return false;
        return true;
      },
      5s);
  PumpFor(500ms);  // a call delivered twice would come in now
  EXPECT_TRUE(arrived);

  for (size_t i = 0; i < players(); ++i) {
    SCOPED_TRACE("client " + std::to_string(i + 1));
    for (size_t s = 0; s < players(); ++s) {
      Counter* copy = CopyOf(i, views[s]);
      ASSERT_NE(copy, nullptr) << "the object of client " << s + 1 << " is gone";
      std::vector<int32_t> sent(perObject);
      for (int32_t n = 0; n < calls; ++n) sent[static_cast<size_t>(n)] = static_cast<int32_t>(s) * kStride + n;
      EXPECT_EQ(copy->log, sent) << "the calls of client " << s + 1;
    }
    EXPECT_TRUE(service(i).InRoom());
    EXPECT_EQ(service(i).members().size(), players());
    EXPECT_EQ(service(i).masterActor(), actor);
    EXPECT_EQ(heard(i).lines, std::vector<std::string>{}) << "nobody heard of a leave, a join or a disconnection";
  }
  EXPECT_EQ(service(kCut).localActor(), actor);
}

using NetCutOffPastTheGrace = CutOff<2>;

TEST_F(NetCutOffPastTheGrace, AMasterCutOffLongerIsGoneForTheOthersWithItsObjectsAndItsGameHearsIt) {
  constexpr size_t kCut = 0;
  RoomWithCounters(3);
  const int32_t actor = service(kCut).localActor();
  ASSERT_EQ(service(1).masterActor(), actor);

  std::vector<bool> sawAway(players(), false);
  enet().everyTurn = [&] {
    for (size_t i = 1; i < players(); ++i) sawAway[i] = sawAway[i] || service(i).IsAway(actor);
  };
  Cut(kCut);
  PumpFor(6s);
  // The game gave up when its grace ran out, counted from when it noticed the cut.
  EXPECT_EQ(service(kCut).state(), net::ClientState::Disconnected);
  for (size_t i = 1; i < players(); ++i) EXPECT_FALSE(service(i).reconnecting()) << "client " << i + 1 << " was cut off too";
  ns->Heal();
  // The server notices 5 s or more into the cut and keeps the place for 2 s after that.
  ASSERT_TRUE(PumpUntil([&] { return heard(1).Saw("gone 1") && heard(2).Saw("gone 1"); }, 12s));
  PumpFor(500ms);  // nothing more comes, from the cut game either

  for (size_t i = 1; i < players(); ++i) {
    SCOPED_TRACE("client " + std::to_string(i + 1));
    EXPECT_TRUE(sawAway[i]) << "it went without having looked away";
    EXPECT_EQ(heard(i).lines, (std::vector<std::string>{"gone 1", "master 2"}));
    EXPECT_EQ(service(i).FindView(views[kCut]), nullptr) << "the cut client's object is still there";
    for (size_t s = 1; s < players(); ++s) EXPECT_NE(CopyOf(i, views[s]), nullptr) << "client " << s + 1 << "'s object";
    EXPECT_EQ(service(i).members().size(), players() - 1);
    EXPECT_FALSE(service(i).IsAway(actor));
    EXPECT_EQ(service(i).masterActor(), 2);
  }
  EXPECT_EQ(service(kCut).state(), net::ClientState::Disconnected);
  const std::vector<std::string> lostLink{"disconnected: " + std::string(net::DisconnectSentence(net::DisconnectCode::None))};
  const std::vector<std::string> placeGone{"disconnected: " + std::string(net::kPlaceGone)};
  EXPECT_TRUE(heard(kCut).lines == lostLink || heard(kCut).lines == placeGone)
      << ::testing::PrintToString(heard(kCut).lines);
}

}  // namespace
}  // namespace bl::test
