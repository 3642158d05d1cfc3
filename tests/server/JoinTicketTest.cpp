// Join tickets: only the key's holder writes them, a worker takes each once, at its own port
// and before it expires.
#include "server/JoinTicket.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace bl::test {
namespace {

using server::TicketBook;
using server::TicketGrant;
using server::TicketKey;
using Clock = std::chrono::system_clock;

// The grant that the good tickets carry. Its port, 27961, is the one the accepting books are
// opened for; 27962 below plays a neighbouring worker.
const TicketGrant kGrant{false, "1.0\neu", "Warehouse", "Kilo-2", 27961};

TEST(JoinTicket, AWorkerTakesAGoodTicketOnceAndRefusesForgeries) {
  const TicketKey key = TicketKey::Generate();
  const auto now = Clock::now();
  const std::vector<uint8_t> ticket = key.Issue(kGrant, now + std::chrono::seconds(30));
  TicketBook book(key, kGrant.port);
  std::string why;
  // Shown by another player it is refused, and stays good for its own.
  EXPECT_FALSE(book.Redeem(ticket, kGrant.lobby, "Lima", now, why));
  // This call passes only if the refused attempt above did not mark the ticket as used. A book
  // that recorded the nonce before comparing the nickname would fail here.
  auto grant = book.Redeem(ticket, kGrant.lobby, kGrant.nickName, now, why);
  ASSERT_TRUE(grant) << why;
  EXPECT_EQ(*grant, kGrant);
  EXPECT_FALSE(book.Redeem(ticket, kGrant.lobby, kGrant.nickName, now, why));
  EXPECT_EQ(why, "The room's ticket was used already; go through the lobby.");

  // One redemption that must fail: a ticket, the port of the book it is shown to, the nickname and
  // the time given, and the exact sentence expected.
  struct Case {
    const char* what;
    std::vector<uint8_t> ticket;
    uint16_t port;
    std::string nick;
    Clock::time_point at;
    std::string expected;
  };
  // Issues a fresh ticket and inverts the lowest bit of one byte. The position is not checked, so
  // it must lie inside the ticket, and the rows below name what they hit by offset: a changed
  // layout calls for new offsets.
  auto flipped = [&](size_t at) {
    auto t = key.Issue(kGrant, now + std::chrono::seconds(30));
    t[at] ^= 0x01;
    return t;
  };
  // Forgery, truncation, the wrong port and the wrong player share one sentence, so the answer
  // does not tell which check failed. Expiry has a sentence of its own.
  const std::string invalid = "The room's ticket is not valid here; go through the lobby.";
  const Case cases[] = {
      {"kind flipped", flipped(1), kGrant.port, kGrant.nickName, now, invalid},
      {"expiry moved", flipped(5), kGrant.port, kGrant.nickName, now, invalid},
      {"room renamed", flipped(40), kGrant.port, kGrant.nickName, now, invalid},
      {"signature damaged", [&] {
         auto t = key.Issue(kGrant, now + std::chrono::seconds(30));
         t.back() ^= 0x80;
         return t;
       }(),
       kGrant.port, kGrant.nickName, now, invalid},
      {"another key", TicketKey::Generate().Issue(kGrant, now + std::chrono::seconds(30)), kGrant.port, kGrant.nickName, now, invalid},
      {"another worker", key.Issue(kGrant, now + std::chrono::seconds(30)), 27962, kGrant.nickName, now, invalid},
      {"cut short", std::vector<uint8_t>(ticket.begin(), ticket.begin() + 20), kGrant.port, kGrant.nickName, now, invalid},
      {"empty", {}, kGrant.port, kGrant.nickName, now, invalid},
      {"expired", key.Issue(kGrant, now - std::chrono::milliseconds(1)), kGrant.port, kGrant.nickName, now,
       "The room's ticket has expired; try again."},
      {"another player's", key.Issue(kGrant, now + std::chrono::seconds(30)), kGrant.port, "Lima", now, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new book for each row has no used nonces, so a refusal cannot stem from an earlier row.
    TicketBook other(key, c.port);
    std::string reason;
    EXPECT_FALSE(other.Redeem(c.ticket, kGrant.lobby, c.nick, c.at, reason));
    EXPECT_EQ(reason, c.expected);
  }
}

TEST(JoinTicket, UsedNoncesAreForgottenOnlyAfterTheirTicketsExpire) {
  const TicketKey key = TicketKey::Generate();
  const auto now = Clock::now();
  // The third argument limits the book to two remembered nonces, few enough for the test to fill
  // it.
  TicketBook book(key, kGrant.port, 2);
  std::string why;
  // This ticket lives for 1 second and the next for 30. At now both hold a place; two seconds
  // later only this one has expired, which frees exactly one place.
  const auto first = key.Issue(kGrant, now + std::chrono::seconds(1));
  ASSERT_TRUE(book.Redeem(first, kGrant.lobby, kGrant.nickName, now, why));
  ASSERT_TRUE(book.Redeem(key.Issue(kGrant, now + std::chrono::seconds(30)), kGrant.lobby, kGrant.nickName, now, why));
  // Full of live nonces: a third is refused rather than a used one forgotten.
  EXPECT_FALSE(book.Redeem(key.Issue(kGrant, now + std::chrono::seconds(30)), kGrant.lobby, kGrant.nickName, now, why));
  EXPECT_EQ(why, "The room server is busy; try again later.");
  // Once the first has expired its place is free, and it is still refused itself.
  const auto later = now + std::chrono::seconds(2);
  EXPECT_TRUE(book.Redeem(key.Issue(kGrant, later + std::chrono::seconds(30)), kGrant.lobby, kGrant.nickName, later, why)) << why;
  // Its nonce may have been dropped to make room, so from now on it is the expiry that keeps this
  // ticket from being taken a second time.
  EXPECT_FALSE(book.Redeem(first, kGrant.lobby, kGrant.nickName, later, why));
}

TEST(JoinTicket, PasswordChecksDependOnTheKeyTheRoomAndThePassword) {
  const TicketKey key = TicketKey::Generate();
  const auto check = key.PasswordCheck("1.0\neu", "Warehouse", "hunter2");
  EXPECT_EQ(check.size(), 32u);
  EXPECT_EQ(check, key.PasswordCheck("1.0\neu", "Warehouse", "hunter2"));
  // From here each line changes a single input, the password, room, lobby or key, so leaving any
  // one of them out of the computation makes its own line fail.
  EXPECT_NE(check, key.PasswordCheck("1.0\neu", "Warehouse", "hunter3"));
  EXPECT_NE(check, key.PasswordCheck("1.0\neu", "Docks", "hunter2"));
  EXPECT_NE(check, key.PasswordCheck("1.0\nus", "Warehouse", "hunter2"));
  EXPECT_NE(check, TicketKey::Generate().PasswordCheck("1.0\neu", "Warehouse", "hunter2"));
  // An empty password gives an empty check instead of 32 bytes, so a room without a password can
  // be told apart by size alone.
  EXPECT_TRUE(key.PasswordCheck("1.0\neu", "Warehouse", "").empty());
}

TEST(JoinTicket, TheKeyFileIsMadeForItsOwnerAndReadBackByAnotherServer) {
  TempDir dir;
  const auto file = dir / "server" / std::string(server::kTicketKeyFile);
  std::string error;
  auto made = TicketKey::LoadOrCreate(file, error);
  ASSERT_TRUE(made) << error;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits from the mode. What remains, 0600, lets the owner read and
  // write and nobody else do either.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto read = TicketKey::LoadOrCreate(file, error);
  ASSERT_TRUE(read) << error;
  const auto now = Clock::now();
  // The two keys are not compared directly. A ticket issued with the first is redeemed with the
  // second, which works only if both calls yielded the same key, since a ticket of another key is
  // refused.
  TicketBook book(*read, kGrant.port);
  EXPECT_TRUE(book.Redeem(made->Issue(kGrant, now + std::chrono::seconds(5)), kGrant.lobby, kGrant.nickName, now, error)) << error;

  // The text is 5 bytes long, the number the sentence below has to report.
  dir.Write("server/bad-key", "short");
  EXPECT_FALSE(TicketKey::LoadOrCreate(dir / "server" / "bad-key", error));
  EXPECT_EQ(error, "The ticket key file " + (dir / "server" / "bad-key").string() +
                       " is damaged (5 bytes, not 32); remove it and a new one is made.");
}

}  // namespace
}  // namespace bl::test
