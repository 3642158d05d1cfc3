/*
 * Checks the JSON form of a directory entry in both directions. Good entries go through
 * EntryToJson and EntryFromJson and are compared with the original, including texts and floats
 * that JSON has no direct form for. Bad ones start as a valid document, are damaged by one row of
 * a table, then dumped and read again; the reader has to return nothing and leave a sentence that
 * names the field. No state is carried from one test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "server/DirectoryEntries.h"
#include "server/RoomDirectory.h"

namespace bl::server {
namespace {

using nlohmann::json;

TEST(DirectoryJson, AFullEntryComesBackExactly) {
  const DirectoryEntry entry = test::FullEntry("rooms-a");
  std::string error;
  const auto back = EntryFromJson(EntryToJson(entry), error);
  ASSERT_TRUE(back) << error;
  // The whole structs are compared, so a field that the writer or the reader drops fails here, as
  // long as FullEntry gives it a value other than its default.
  EXPECT_EQ(*back, entry);
}

TEST(DirectoryJson, TextsThatAreNotUtf8AndFloatsThatAreNotFiniteComeBackToo) {
  // A hostile client names its room with stray bytes and sets odd floats: that must neither
  // throw while writing nor spoil the process's entry.
  DirectoryEntry entry = test::FullEntry("rooms-a");
  DirectoryRoom& room = entry.rooms[0];
  // The length 10 counts the literal's bytes: two stray ones, the six of " room " and two more.
  // 0xff and 0xfe never occur in UTF-8, and 0xc0 0x80 is an overlong form of zero.
  room.name = std::string("\xff\xfe room \xc0\x80", 10);
  room.listing.name = room.name;
  // 0xe9 opens a three-byte sequence that the letter y does not continue, and 0xed 0xa0 0x80 would
  // encode a surrogate, so a key and a value are both invalid UTF-8. JSON numbers cannot express
  // the infinities or NaN below.
  room.listing.lobbyProperties = {{std::string("k\xe9y"), std::string("\xed\xa0\x80")},
                                  {"up", std::numeric_limits<float>::infinity()},
                                  {"down", -std::numeric_limits<float>::infinity()},
                                  {"what", std::numeric_limits<float>::quiet_NaN()}};
  std::string error;
  const std::string text = EntryToJson(entry);
  const auto back = EntryFromJson(text, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->rooms[0].name, room.name);
  auto properties = back->rooms[0].listing.lobbyProperties;
  EXPECT_EQ(properties.at("k\xe9y"), room.listing.lobbyProperties.at("k\xe9y"));
  EXPECT_EQ(properties.at("up"), net::PropertyValue(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(properties.at("down"), net::PropertyValue(-std::numeric_limits<float>::infinity()));
  ASSERT_TRUE(std::holds_alternative<float>(properties.at("what")));
  EXPECT_TRUE(std::isnan(std::get<float>(properties.at("what"))));
  // NaN is unequal even to itself, so it has to leave both sides before they are compared whole;
  // the two lines above have already checked it.
  properties.erase("what");
  room.listing.lobbyProperties.erase("what");
  EXPECT_EQ(properties, room.listing.lobbyProperties);
  EXPECT_TRUE(json::accept(text));  // still JSON that any tool reads
}

TEST(DirectoryJson, FieldsItDoesNotKnowAreLeftAlone) {
  // A newer process may publish more; older lobbies still read what they know.
  json doc = json::parse(EntryToJson(test::FullEntry("rooms-a")));
  doc["zone"] = "b";
  // One unknown field sits at the top and this one deep inside a listing, so a reader that is
  // lenient only at the outer level fails.
  doc["rooms"][0]["listing"]["spectators"] = 2;
  std::string error;
  const auto back = EntryFromJson(doc.dump(), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, test::FullEntry("rooms-a"));
}

// One way to spoil a valid document. The function edits the document in place, and what doubles as
// the test's name, so it must be unique and made of letters, digits or underscores.
struct BadShape {
  const char* what;
  std::function<void(json&)> damage;
  const char* error;  // a part of the sentence
};

class DirectoryJsonBadShape : public testing::TestWithParam<BadShape> {};

TEST_P(DirectoryJsonBadShape, IsRefusedNamingTheField) {
  // The document is valid until damage runs, so a refusal can only come from that one change. The
  // sentence is matched by a part of it, which leaves its other wording free.
  json doc = json::parse(EntryToJson(test::FullEntry("rooms-a")));
  GetParam().damage(doc);
  std::string error;
  EXPECT_FALSE(EntryFromJson(doc.dump(), error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Both helpers return references into the caller's document, so assigning to them or erasing from
// them changes what is dumped afterwards. This one picks the second room, the next the first
// property of the first room.
json& Room(json& doc) { return doc["rooms"][1]; }
json& Property(json& doc) { return doc["rooms"][0]["listing"]["lobbyProperties"][0]; }

// Several rows sit just past a limit: ports 0 and 65536 around the range 1 to 65535, a name of 65
// characters against 64, and 2147483648 members, one more than a signed 32-bit integer holds.
// 1e300 is a valid JSON number but lies far beyond the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryJsonBadShape,
    testing::Values(
        BadShape{"NotAnObject", [](json& d) { d = json::array({1, 2}); }, "is not a JSON object"},
        BadShape{"NoProcess", [](json& d) { d.erase("process"); }, "process is missing"},
        BadShape{"EmptyProcess", [](json& d) { d["process"] = ""; }, "process is empty"},
        BadShape{"HostNumber", [](json& d) { d["host"] = 7; }, "host is not a text"},
        BadShape{"RegionsObject", [](json& d) { d["regions"] = json::object(); }, "regions is not a list"},
        BadShape{"RegionNull", [](json& d) { d["regions"][1] = nullptr; }, "regions[1] is not a text"},
        BadShape{"WorkerPortZero", [](json& d) { d["workers"][0]["port"] = 0; }, "workers[0].port is not a whole number from 1 to 65535"},
        BadShape{"WorkerPortHigh", [](json& d) { d["workers"][1]["port"] = 65536; }, "workers[1].port is not a whole"},
        BadShape{"WorkerPortFraction", [](json& d) { d["workers"][0]["port"] = 7101.5; }, "workers[0].port is not a whole"},
        BadShape{"NegativeLoad", [](json& d) { d["workers"][0]["load"] = -0.5; }, "workers[0].load is not a share"},
        BadShape{"LoadText", [](json& d) { d["workers"][0]["load"] = "high"; }, "workers[0].load is not a share"},
        BadShape{"ClientsNegative", [](json& d) { d["workers"][0]["clients"] = -1; }, "workers[0].clients is not a whole number from 0"},
        BadShape{"ClientsHuge", [](json& d) { d["workers"][0]["clients"] = 18446744073709551615ull; }, "workers[0].clients"},
        BadShape{"BusyNumber", [](json& d) { d["workers"][0]["busy"] = 1; }, "workers[0].busy is not true or false"},
        BadShape{"RoomNotObject", [](json& d) { Room(d) = "Bravo"; }, "rooms[1] is not an object"},
        BadShape{"RoomNoListing", [](json& d) { Room(d).erase("listing"); }, "rooms[1].listing is missing"},
        BadShape{"RoomNameLong", [](json& d) { Room(d)["name"] = std::string(65, 'n'); }, "rooms[1].name is longer than 64"},
        BadShape{"RoomBytesOdd", [](json& d) { Room(d)["name"] = {{"bytes", "abc"}}; }, "rooms[1].name has bytes that are not"},
        BadShape{"RoomBytesAndMore", [](json& d) { Room(d)["name"] = {{"bytes", "61"}, {"x", 1}}; }, "rooms[1].name is not a text"},
        BadShape{"PasswordNotHex", [](json& d) { Room(d)["passwordCheck"] = "zz"; }, "rooms[1].passwordCheck is not a hexadecimal"},
        BadShape{"PasswordLong", [](json& d) { Room(d)["passwordCheck"] = std::string(130, 'a'); }, "rooms[1].passwordCheck is longer"},
        BadShape{"MembersTooMany", [](json& d) { Room(d)["listing"]["memberCount"] = 2147483648ll; }, "rooms[1].listing.memberCount is not a whole"},
        BadShape{"PropertiesObject", [](json& d) { d["rooms"][0]["listing"]["lobbyProperties"] = json::object(); }, "lobbyProperties is not a list"},
        BadShape{"PropertyTwoValues", [](json& d) { Property(d)["bool"] = true; }, "lobbyProperties[0] is not an object of a key and one typed value"},
        BadShape{"PropertyUnknownType", [](json& d) { Property(d) = {{"key", "a"}, {"colour", "red"}}; }, "has no value of a known type"},
        BadShape{"PropertyKeyAgain", [](json& d) { Property(d)["key"] = d["rooms"][0]["listing"]["lobbyProperties"][1]["key"]; }, "repeats a key"},
        BadShape{"PropertyIntFloat", [](json& d) { Property(d) = {{"key", "a"}, {"int", 1.5}}; }, "lobbyProperties[0].int is not a whole"},
        BadShape{"PropertyFloatHuge", [](json& d) { Property(d) = {{"key", "a"}, {"float", 1e300}}; }, "beyond the range of a float"},
        BadShape{"PropertyFloatWord", [](json& d) { Property(d) = {{"key", "a"}, {"float", "many"}}; }, "float is not a number"},
        BadShape{"PropertyVecShort", [](json& d) { Property(d) = {{"key", "a"}, {"vec3", {1, 2}}}; }, "vec3 is not a list of 3 numbers"},
        BadShape{"PropertyQuatItem", [](json& d) { Property(d) = {{"key", "a"}, {"quat", {1, 2, "x", 4}}}; }, "quat[2] is not a number"},
        BadShape{"PropertiesTooMany",
                 [](json& d) {
                   json list = json::array();
                   // The keys k0 to k32 are distinct and the values are valid integers, so neither
                   // the check for repeated keys nor that for types can refuse the list first;
                   // only its 33 items are at fault.
                   for (int i = 0; i < 33; ++i) list.push_back({{"key", "k" + std::to_string(i)}, {"int", i}});
                   d["rooms"][0]["listing"]["lobbyProperties"] = list;
                 },
                 "has more than 32 items"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DirectoryJson, TextThatIsNotJsonIsRefusedWithoutHarm) {
  // The last text is well-formed JSON nested 200000 levels deep, on which a reader that recurses
  // for each level could exhaust the stack. It is an array, so it is no entry even when it parses.
  for (const std::string& text : {std::string(), std::string("{\"process\":"), std::string("\xff\xff"),
                                 std::string(200000, '[') + std::string(200000, ']')}) {
    std::string error;
    EXPECT_FALSE(EntryFromJson(text, error));
    // The shared beginning fits a text that is not JSON as well as one that is JSON but not an
    // object.
    EXPECT_TRUE(error.starts_with("The directory entry is not")) << error;
  }
}

}  // namespace
}  // namespace bl::server
