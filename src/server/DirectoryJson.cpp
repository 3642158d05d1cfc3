// The JSON form of a directory entry. Texts from the wire (room names, property keys) are bytes,
// not always UTF-8: those that are not go as {"bytes": hex}, so that every entry round-trips
// exactly and writing one never throws. Floats that are not finite go as "nan", "inf", "-inf"
// (JSON has no such numbers), so that one odd lobby property cannot hide a process's rooms.
#include <cmath>
#include <limits>
#include <span>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "server/RoomDirectory.h"

namespace bl::server {
namespace {

using nlohmann::json;

constexpr size_t kLobbyText = 2 * net::limits::kText + 1;  // version '\n' region
// Counted after decoding, so it allows up to 128 hexadecimal digits in the JSON.
constexpr size_t kPasswordCheck = 64;                      // bytes of the keyed hash
// What one rooms process can hold; far above any real one, so that only damage hits it.
constexpr size_t kWorkers = 1024;
constexpr size_t kRooms = 1 << 16;
constexpr size_t kRegions = 64;

// Property types by the variant's index: keep in step with net::PropertyValue.
constexpr const char* kTypeNames[] = {"int", "float", "bool", "text", "vec3", "quat"};
// Catches a type added to the variant without a name, but not a changed order; the case numbers in
// EntryReader::Property depend on that order too.
static_assert(std::size(kTypeNames) == std::variant_size_v<net::PropertyValue>);

// Decides whether a text can go into JSON as it is. The lead byte gives the length and the first
// bits of a code point, and each further byte adds six: E2 82 AC starts with code 2, becomes 0x82
// and then 0x20AC, which is at least 0x800 and so passes. An empty text is valid.
bool ValidUtf8(std::string_view text) {
  size_t i = 0;
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
  while (i < text.size()) {
    const uint8_t b = byte(i);
    size_t length = 0;
    uint32_t low = 0;  // the smallest code point of that length: anything less is overlong
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, low = 0x80, code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, low = 0x800, code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, low = 0x10000, code = b & 0x07;
    } else {
      return false;
    }
    // The sequence is cut off by the end of the text; the check also keeps byte(i + k) within
    // bounds.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates (ED A0 80 gives 0xD800) and
    // codes past the end of Unicode (F4 90 80 80 gives 0x110000).
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Two lower-case digits per byte, high half first: the byte 0xAF becomes "af".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast matters where char is signed: 0xAF would be negative and index before the table.
    out += kDigits[static_cast<uint8_t>(c) >> 4];
    out += kDigits[static_cast<uint8_t>(c) & 0xF];
  }
  return out;
}

// Undoes Hex and takes upper-case digits too: "4a" gives 4 << 4 | 10 = 74, the letter J. An odd
// length or any other character gives nullopt; an empty text succeeds with an empty string.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

// The two forms cannot be confused when read back: a string is the text itself, an object holds
// its bytes. The single byte FF goes as {"bytes": "ff"}.
json TextJson(std::string_view text) {
  if (ValidUtf8(text)) return std::string(text);
  return json{{"bytes", Hex(text)}};
}

// A finite float widens to double without loss, so narrowing it again in EntryReader::Float gives
// the same value.
json FloatJson(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  return f;
}

// Gives an object of exactly two fields, the key and the value under its type's name, such as
// {"key": "map", "int": 3}. The reader picks the variant's alternative by that name, so an int 1
// and a float 1 stay apart.
json PropertyJson(const std::string& key, const net::PropertyValue& value) {
  json out{{"key", TextJson(key)}};
  const char* type = kTypeNames[value.index()];
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          out[type] = TextJson(v);
        } else if constexpr (std::is_same_v<T, float>) {
          out[type] = FloatJson(v);
        } else if constexpr (std::is_same_v<T, glm::vec3>) {
          out[type] = {FloatJson(v.x), FloatJson(v.y), FloatJson(v.z)};
        } else if constexpr (std::is_same_v<T, glm::quat>) {
          // Goes out as x, y, z, w; EntryReader::Property relies on this order.
          out[type] = {FloatJson(v.x), FloatJson(v.y), FloatJson(v.z), FloatJson(v.w)};
        } else {
          out[type] = v;
        }
      },
      value);
  return out;
}

// EntryReader::Listing looks up these same field names and requires them all, so a change here
// needs one there.
json ListingJson(const net::RoomListing& listing) {
  // Made an array from the start, so a listing without properties writes [] and not null, which
  // the reader would refuse.
  json properties = json::array();
  for (const auto& [key, value] : listing.lobbyProperties) properties.push_back(PropertyJson(key, value));
  return {{"name", TextJson(listing.name)},         {"memberCount", listing.memberCount},
          {"maxPlayers", listing.maxPlayers},       {"isOpen", listing.isOpen},
          {"isPrivate", listing.isPrivate},         {"lobbyProperties", std::move(properties)}};
}

// Reads an entry, naming the first field that is wrong: "rooms[2].listing.maxPlayers".
class EntryReader {
 public:
  // Empty until something fails. It is not cleared between entries, so a reader serves one entry.
  std::string error;

  // Reads the fields in turn and stops at the first wrong one. The entry is then left partly
  // filled and has to be discarded. Extra fields are ignored.
  bool Entry(const json& j, DirectoryEntry& entry) {
    if (!j.is_object()) {
      error = "The directory entry is not a JSON object.";
      return false;
    }
    if (!Text(At(j, "process"), "process", net::limits::kText, entry.process)) return false;
    if (entry.process.empty()) return Fail("process", "is empty");
    return Text(At(j, "host"), "host", net::limits::kText, entry.host) &&
           List(At(j, "regions"), "regions", kRegions, entry.regions,
                [&](const json& v, const std::string& p, std::string& region) {
                  return Text(&v, p, net::limits::kText, region);
                }) &&
           List(At(j, "workers"), "workers", kWorkers, entry.workers,
                [&](const json& v, const std::string& p, DirectoryWorker& worker) { return Worker(v, p, worker); }) &&
           List(At(j, "rooms"), "rooms", kRooms, entry.rooms,
                [&](const json& v, const std::string& p, DirectoryRoom& room) { return Room(v, p, room); });
  }

 private:
  // Returns false so that a check can report and return in one statement. The first message stays,
  // whatever fails after it.
  bool Fail(const std::string& path, std::string_view what) {
    if (error.empty()) error = fmt::format("In the directory entry, {} {}.", path, what);
    return false;
  }
  // Gives null for an absent field, which the readers below report as missing. The pointer looks
  // into the parsed document and must not outlive it.
  static const json* At(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
  }
  static std::string Join(const std::string& at, const char* name) { return at + "." + name; }

  // Reads each item in place through read, which gets the item, its path (such as "rooms[2]") and
  // its slot in out.
  template <class T, class Read>
  bool List(const json* j, const std::string& path, size_t bound, std::vector<T>& out, Read read) {
    if (!j) return Fail(path, "is missing");
    if (!j->is_array()) return Fail(path, "is not a list");
    // Checked before the resize, so that a damaged list cannot blow up the vector.
    if (j->size() > bound) return Fail(path, fmt::format("has more than {} items", bound));
    out.resize(j->size());
    for (size_t i = 0; i < j->size(); ++i)
      if (!read((*j)[i], fmt::format("{}[{}]", path, i), out[i])) return false;
    return true;
  }

  // Takes both forms TextJson writes. An object counts only when "bytes" is its single field and
  // holds a string.
  bool Text(const json* j, const std::string& path, size_t bound, std::string& out) {
    if (!j) return Fail(path, "is missing");
    if (j->is_string()) {
      out = j->get<std::string>();
    } else if (j->is_object() && j->size() == 1 && j->contains("bytes") && j->at("bytes").is_string()) {
      auto bytes = FromHex(j->at("bytes").get<std::string>());
      if (!bytes) return Fail(path, "has bytes that are not hexadecimal pairs");
      out = std::move(*bytes);
    } else {
      return Fail(path, "is not a text");
    }
    // Measured on the decoded text, so a text sent as hexadecimal may have twice as many digits.
    if (out.size() > bound) return Fail(path, fmt::format("is longer than {} bytes", bound));
    return true;
  }

  bool Flag(const json* j, const std::string& path, bool& out) {
    if (!j) return Fail(path, "is missing");
    if (!j->is_boolean()) return Fail(path, "is not true or false");
    out = j->get<bool>();
    return true;
  }

  // Goes by way of int64_t to refuse a number that does not fit T instead of wrapping it. One
  // written with a fraction, such as 3.0, is not an integer to the parser and fails too.
  template <class T>
  bool Whole(const json* j, const std::string& path, T& out, T low = std::numeric_limits<T>::min()) {
    static_assert(sizeof(T) < sizeof(int64_t), "every bound must fit in int64_t");
    constexpr T high = std::numeric_limits<T>::max();
    if (!j) return Fail(path, "is missing");
    // Rules out unsigned values above the int64_t range before the conversion:
    // 18446744073709551615 would otherwise turn into -1 and pass for a signed T.
    const bool whole = j->is_number_integer() && (!j->is_number_unsigned() || j->get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()});
    const int64_t v = whole ? j->get<int64_t>() : 0;
    if (!whole || v < int64_t{low} || v > int64_t{high})
      return Fail(path, fmt::format("is not a whole number from {} to {}", low, high));
    out = static_cast<T>(v);
    return true;
  }

  // The low bound of 1 refuses port 0.
  bool Port(const json* j, const std::string& path, uint16_t& out) { return Whole<uint16_t>(j, path, out, 1); }

  // Takes a number or one of the three words FloatJson writes; any other string fails.
  bool Float(const json* j, const std::string& path, float& out) {
    if (!j) return Fail(path, "is missing");
    if (j->is_string()) {
      const auto& s = j->get_ref<const std::string&>();
      if (s == "nan") out = std::numeric_limits<float>::quiet_NaN();
      else if (s == "inf") out = std::numeric_limits<float>::infinity();
      else if (s == "-inf") out = -std::numeric_limits<float>::infinity();
      else return Fail(path, "is not a number");
      return true;
    }
    if (!j->is_number()) return Fail(path, "is not a number");
    const double d = j->get<double>();
    // Tested before the cast, since converting an out-of-range double such as 1e39 to float is
    // undefined. The negated form would refuse a NaN as well.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return Fail(path, "is beyond the range of a float");
    out = static_cast<float>(d);
    return true;
  }

  // The size of the span is the exact count wanted: 3 for a vec3, 4 for a quat.
  bool Floats(const json* j, const std::string& path, std::span<float> out) {
    if (!j) return Fail(path, "is missing");
    if (!j->is_array() || j->size() != out.size()) return Fail(path, fmt::format("is not a list of {} numbers", out.size()));
    for (size_t i = 0; i < out.size(); ++i)
      if (!Float(&(*j)[i], fmt::format("{}[{}]", path, i), out[i])) return false;
    return true;
  }

  bool Worker(const json& j, const std::string& at, DirectoryWorker& worker) {
    if (!j.is_object()) return Fail(at, "is not an object");
    if (!Port(At(j, "port"), Join(at, "port"), worker.port)) return false;
    const json* load = At(j, "load");
    if (!load) return Fail(Join(at, "load"), "is missing");
    // The load has no upper bound, so 1.5 is accepted; the negated comparison refuses a NaN along
    // with negative values.
    if (!load->is_number() || !(load->get<double>() >= 0) || !std::isfinite(load->get<double>()))
      return Fail(Join(at, "load"), "is not a share of zero or more");
    worker.load = load->get<double>();
    return Whole(At(j, "clients"), Join(at, "clients"), worker.clients) &&
           Whole(At(j, "rooms"), Join(at, "rooms"), worker.rooms) && Flag(At(j, "busy"), Join(at, "busy"), worker.busy);
  }

  bool Room(const json& j, const std::string& at, DirectoryRoom& room) {
    if (!j.is_object()) return Fail(at, "is not an object");
    if (!Text(At(j, "lobby"), Join(at, "lobby"), kLobbyText, room.lobby) ||
        !Text(At(j, "name"), Join(at, "name"), net::limits::kName, room.name) ||
        !Port(At(j, "port"), Join(at, "port"), room.port) ||
        !Flag(At(j, "isVisible"), Join(at, "isVisible"), room.isVisible) ||
        !PasswordCheck(At(j, "passwordCheck"), Join(at, "passwordCheck"), room.passwordCheck))
      return false;
    return Listing(At(j, "listing"), Join(at, "listing"), room.listing);
  }

  bool PasswordCheck(const json* j, const std::string& path, std::vector<uint8_t>& out) {
    if (!j) return Fail(path, "is missing");
    if (!j->is_string()) return Fail(path, "is not a hexadecimal text");
    // Plain hexadecimal here, not the two forms of Text. An empty string is accepted and gives an
    // empty check.
    const auto bytes = FromHex(j->get_ref<const std::string&>());
    if (!bytes) return Fail(path, "is not a hexadecimal text");
    if (bytes->size() > kPasswordCheck) return Fail(path, fmt::format("is longer than {} bytes", kPasswordCheck));
    out.assign(bytes->begin(), bytes->end());
    return true;
  }

  bool Listing(const json* j, const std::string& at, net::RoomListing& listing) {
    if (!j) return Fail(at, "is missing");
    if (!j->is_object()) return Fail(at, "is not an object");
    if (!Text(At(*j, "name"), Join(at, "name"), net::limits::kName, listing.name) ||
        !Whole(At(*j, "memberCount"), Join(at, "memberCount"), listing.memberCount) ||
        !Whole(At(*j, "maxPlayers"), Join(at, "maxPlayers"), listing.maxPlayers) ||
        !Flag(At(*j, "isOpen"), Join(at, "isOpen"), listing.isOpen) ||
        !Flag(At(*j, "isPrivate"), Join(at, "isPrivate"), listing.isPrivate))
      return false;
    const std::string path = Join(at, "lobbyProperties");
    const json* properties = At(*j, "lobbyProperties");
    if (!properties) return Fail(path, "is missing");
    if (!properties->is_array()) return Fail(path, "is not a list");
    if (properties->size() > net::limits::kProperties)
      return Fail(path, fmt::format("has more than {} items", net::limits::kProperties));
    // Property adds to this map and refuses a key already in it, so leftovers could make a good
    // entry fail.
    listing.lobbyProperties.clear();
    for (size_t i = 0; i < properties->size(); ++i)
      if (!Property((*properties)[i], fmt::format("{}[{}]", path, i), listing.lobbyProperties)) return false;
    return true;
  }

  bool Property(const json& j, const std::string& at, net::Properties& out) {
    // Exactly two fields, so that a second typed value is refused and not silently ignored.
    if (!j.is_object() || j.size() != 2) return Fail(at, "is not an object of a key and one typed value");
    std::string key;
    if (!Text(At(j, "key"), Join(at, "key"), net::limits::kName, key)) return false;
    if (out.contains(key)) return Fail(Join(at, "key"), "repeats a key before it");
    // Looks for the field named after a known type; its place in kTypeNames picks the case below.
    for (size_t type = 0; type < std::size(kTypeNames); ++type) {
      const json* v = At(j, kTypeNames[type]);
      if (!v) continue;
      const std::string path = Join(at, kTypeNames[type]);
      net::PropertyValue value;
      bool ok = false;
      switch (type) {
        case 0: {
          int32_t i = 0;
          ok = Whole(v, path, i);
          value = i;
          break;
        }
        case 1: {
          float f = 0;
          ok = Float(v, path, f);
          value = f;
          break;
        }
        case 2: {
          bool b = false;
          ok = Flag(v, path, b);
          value = b;
          break;
        }
        case 3: {
          std::string s;
          ok = Text(v, path, net::limits::kText, s);
          value = std::move(s);
          break;
        }
        case 4: {
          glm::vec3 p{};
          ok = Floats(v, path, {&p.x, 3});
          value = p;
          break;
        }
        default: {
          float q[4] = {};  // x, y, z, w as on the wire
          ok = Floats(v, path, q);
          // The constructor is given w first, while the list has it last: [0, 0, 0, 1] becomes w =
          // 1, no rotation.
          value = glm::quat(q[3], q[0], q[1], q[2]);
          break;
        }
      }
      // The value is assigned even after a failed read, but gets no further than this line.
      if (!ok) return false;
      out.emplace(std::move(key), std::move(value));
      return true;
    }
    return Fail(at, "has no value of a known type (int, float, bool, text, vec3 or quat)");
  }
};

}  // namespace

// Writes the whole entry as compact JSON on one line. The field names must match those EntryReader
// looks up, since it treats an absent one as an error.
std::string EntryToJson(const DirectoryEntry& entry) {
  json regions = json::array();
  for (const auto& region : entry.regions) regions.push_back(TextJson(region));
  json workers = json::array();
  for (const auto& w : entry.workers)
    workers.push_back({{"port", w.port}, {"load", w.load}, {"clients", w.clients}, {"rooms", w.rooms}, {"busy", w.busy}});
  json rooms = json::array();
  for (const auto& room : entry.rooms) {
    const std::string_view check(reinterpret_cast<const char*>(room.passwordCheck.data()), room.passwordCheck.size());
    rooms.push_back({{"lobby", TextJson(room.lobby)},
                     {"name", TextJson(room.name)},
                     {"port", room.port},
                     {"isVisible", room.isVisible},
                     {"passwordCheck", Hex(check)},
                     {"listing", ListingJson(room.listing)}});
  }
  const json doc{{"process", TextJson(entry.process)},
                 {"host", TextJson(entry.host)},
                 {"regions", std::move(regions)},
                 {"workers", std::move(workers)},
                 {"rooms", std::move(rooms)}};
  // Every text is valid UTF-8 by now; replacing, not throwing, keeps that a promise.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Undoes EntryToJson in two steps: the parser checks the syntax, then EntryReader checks fields,
// types and bounds. On failure error says what was wrong and no partial entry gets out; on success
// error is left untouched.
std::optional<DirectoryEntry> EntryFromJson(std::string_view text, std::string& error) {
  json doc;
  // Only the parse needs the try, as the reader tests a value's type before it converts it. A
  // number too large for a double, such as 1e999, also throws here.
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    error = fmt::format("The directory entry is not JSON: {}", e.what());
    return std::nullopt;
  }
  DirectoryEntry entry;
  EntryReader reader;
  if (!reader.Entry(doc, entry)) {
    error = std::move(reader.error);
    return std::nullopt;
  }
  return entry;
}

}  // namespace bl::server
