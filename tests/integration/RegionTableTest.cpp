/*
 * Checks how region codes turn into server addresses: loading the shipped table, refusing
 * malformed tables, parsing single addresses, and opening a link to a region the table lacks. The
 * parsing tests run lists of cases, and check the error text along with the result.
 */
#include <gtest/gtest.h>

#include "platform/engine/GameDataDir.h"
#include "platform/net/EnetLink.h"

namespace bl::net {
namespace {

TEST(RegionTable, TheShippedFileServesLocalOnTheDefaultPort) {
  std::string error;
  auto table = RegionTable::Load(bl::GameDataDir() + "/regions.json", error);
  ASSERT_TRUE(table) << error;
  ASSERT_NE(table->Find("local"), nullptr);
  EXPECT_EQ(*table->Find("local"), (ServerAddress{"127.0.0.1", kDefaultPort}));
  // The temporary table lives until the end of this statement, so the pointer Find returns can be
  // compared here but must not be kept.
  EXPECT_EQ(*RegionTable().Find("local"), *table->Find("local"));  // the built-in table agrees
  EXPECT_EQ(table->Find("moon"), nullptr);
}

TEST(RegionTable, BadFilesNameTheFileTheFieldAndWhatWasExpected) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "is not valid JSON"},
      {"[]", "field \"regions\" must be an object"},
      {R"({"regions": []})", "field \"regions\" must be an object"},
      {R"({"regions": {}})", "names no region"},
      {R"({"regions": {"eu": 27960}})", "field \"regions.eu\" must be a \"host:port\" text"},
      {R"({"regions": {"eu": "eu.example.org:99999"}})", "field \"regions.eu\": \"eu.example.org:99999\" has no port"},
      {R"({"regions": {"eu": ":27960"}})", "field \"regions.eu\": \":27960\" has no host"},
      {R"({"regions": {"": "127.0.0.1"}})", "empty region code"},
  };
  for (const auto& [json, expected] : cases) {
    std::string error;
    EXPECT_FALSE(RegionTable::Parse(json, "regions.json", error)) << json;
    // rfind from position 0 can match only at the very start, so this tests that the message
    // begins with the file's name.
    EXPECT_EQ(error.rfind("regions.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(RegionTable::Load("/nonexistent/regions.json", error));
  EXPECT_EQ(error, "/nonexistent/regions.json: cannot be read.");
}

TEST(RegionTable, AddressesTakeTheDefaultPortWhenTheyNameNone) {
  // The cases sit on the limits of a port: 65535 is taken, 0 is not, and neither is a colon with
  // nothing or with trailing letters after it.
  const std::pair<const char*, std::optional<ServerAddress>> cases[] = {
      {"eu.example.org", ServerAddress{"eu.example.org", kDefaultPort}},
      {"10.0.0.1:1234", ServerAddress{"10.0.0.1", 1234}},
      {"10.0.0.1:65535", ServerAddress{"10.0.0.1", 65535}},
      {"10.0.0.1:0", std::nullopt},
      {"10.0.0.1:", std::nullopt},
      {"10.0.0.1:12ab", std::nullopt},
      {"::1", std::nullopt},
      {"my host:1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_EQ(ParseServerAddress(text, error), expected) << text << ": " << error;
    // An error text must come exactly when no address does. Each case has a fresh string, so an
    // earlier message cannot hide a missing one.
    EXPECT_EQ(error.empty(), expected.has_value()) << text;
  }
}

TEST(EnetLink, AnUnknownRegionDoesNotEvenStart) {
  EnetLink link{RegionTable()};
  EXPECT_FALSE(link.Open("moon"));
  EXPECT_FALSE(link.open());
  std::vector<Link::Event> events;
  // The refusal shows only in what Open returns; no disconnection event follows it.
  link.Poll(events);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace bl::net
