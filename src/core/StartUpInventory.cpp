/*
 * Fills loadout records from three sources and replaces values that make no sense, with a warning,
 * instead of failing. Awake checks the designer's values and registers the run's record,
 * FillFromSettings reads the stored settings over them, and AddMemberRecord builds a separate
 * record from what another room member published. ToMemberProperties and TakeMemberProperties are
 * the two ends of that exchange and share the table of flags, so a new on/off choice needs only a
 * row there. A member's record is marked before it wakes, which keeps it from becoming the one
 * that instance() returns.
 */
#include "core/StartUpInventory.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/SettingsKeys.h"
#include "core/Tags.h"
#include "platform/engine/Log.h"

namespace bl {
namespace {

template <size_t N>
int IndexIn(const std::array<std::string_view, N>& list, std::string_view name) {
  // The match is exact, and 0 is a valid position, so callers test for >= 0: among the primary
  // guns "MP5" gives 3 and "M1911" gives -1.
  auto it = std::find(list.begin(), list.end(), name);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

template <size_t N>
std::string GunOrDefault(const SettingsStore& store, const SettingKey& key,
                         const std::array<std::string_view, N>& catalogue, std::string_view slot) {
  std::string name = ReadString(store, key);
  if (IndexIn(catalogue, name) >= 0) return name;
  log::Warn("Stored setting \"{}\" is \"{}\", which is not a {} gun ({}); the loadout uses \"{}\".", key.key,
            name, slot, fmt::join(catalogue, ", "), key.textDefault);
  // The default is returned unchecked, so each gun key's textDefault has to stay in its slot's
  // catalogue.
  return std::string(key.textDefault);
}

// Both bounds are inclusive. A value outside them becomes the key's default, not the nearest
// bound: 9 stored magazines read as 3, not as 5. Without a max only values below min are refused.
int32_t CountOrDefault(const SettingsStore& store, const SettingKey& key, int32_t min,
                       int32_t max = std::numeric_limits<int32_t>::max()) {
  int32_t n = ReadInt(store, key);
  if (n >= min && n <= max) return n;
  std::string range = max == std::numeric_limits<int32_t>::max() ? fmt::format("{} or more", min)
                                                                 : fmt::format("from {} to {}", min, max);
  log::Warn("Stored setting \"{}\" is {}, but it must be {}; the loadout uses {}.", key.key, n, range,
            key.intDefault);
  return key.intDefault;
}

// Grenades share the slot budget with the magazines: what does not fit stays at home.
int32_t GrenadesThatFit(const SettingsStore& store, const SettingKey& key, int32_t room, bool heavyVest) {
  // A negative count becomes the key's default first, and that default is then cut like any other
  // count: -1 stored under "noF" reads as 2, and with room for 1 the result is 1. The caller must
  // not pass a negative room, since it would come back as the count.
  int32_t n = CountOrDefault(store, key, 0);
  if (n <= room) return n;
  log::Warn("Stored setting \"{}\" is {}, but the slot budget of the gear screen ({} slots with the {} vest) leaves "
            "room for {}; the loadout carries {}.",
            key.key, n, StartUpInventory::SlotBudget(heavyVest), heavyVest ? "heavy" : "light", room, room);
  return room;
}

// Stored booleans are 1 and 0; anything but 1 reads as off, as it always has.
bool IsOne(const SettingsStore& store, const SettingKey& key) { return ReadInt(store, key) == 1; }

}  // namespace

int StartUpInventory::PrimaryGunIndex(std::string_view name) { return IndexIn(kPrimaryGuns, name); }
int StartUpInventory::SecondaryGunIndex(std::string_view name) { return IndexIn(kSecondaryGuns, name); }

void StartUpInventory::FillFromSettings(const SettingsStore& store) {
  primaryItem = GunOrDefault(store, settings::kPGun, kPrimaryGuns, "primary");
  // Sights are indices from 0, so the highest one allowed is the count less one: 0 to 2 on a
  // primary gun.
  primarySight = CountOrDefault(store, settings::kPSight, 0, kPrimarySights - 1);
  hasPrimaryFlashLight = IsOne(store, settings::kPFL);
  hasPrimarySilencer = IsOne(store, settings::kHPS);
  secondaryItem = GunOrDefault(store, settings::kSGun, kSecondaryGuns, "secondary");
  secondarySight = CountOrDefault(store, settings::kSSight, 0, kSecondarySights - 1);
  hasSecondaryFlashLight = IsOne(store, settings::kSFL);
  hasSecondarySilencer = IsOne(store, settings::kHSS);
  // The gas mask wins, so the two can never both be worn; a fresh profile gets anti-flash.
  if (ReadInt(store, settings::kGasMask) != 0) {
    // Both flags are set in either branch, because a refill would otherwise leave an earlier
    // choice standing.
    gasMask = true;
    antiFlash = false;
  } else {
    gasMask = false;
    antiFlash = ReadInt(store, settings::kAntiFlash) != 0;
  }
  heavyArmor = IsOne(store, settings::kHv);
  noOfPMags = CountOrDefault(store, settings::kPM, kMinMags, kMaxMags);
  noOfSMags = CountOrDefault(store, settings::kSM, kMinMags, kMaxMags);
  // The vest and both magazine counts must be read before this line. Five magazines for each gun
  // with the heavy vest give 9 - 10 = -1, which max turns into no room at all.
  const int32_t room = std::max(0, SlotBudget(heavyArmor) - noOfPMags - noOfSMags);
  noOfFlah = GrenadesThatFit(store, settings::kNoF, room, heavyArmor);
  // Flash grenades are served first and gas gets the rest. With the heavy vest and 3 + 3 magazines
  // the room is 3, so 2 flash grenades leave room for 1 gas grenade.
  noOfGas = GrenadesThatFit(store, settings::kNoG, room - noOfFlah, heavyArmor);
}

namespace {
// The published on/off choices, by their member property.
constexpr std::pair<std::string_view, bool StartUpInventory::*> kPublishedFlags[] = {
    {props::kLoadoutPrimaryFlashLight, &StartUpInventory::hasPrimaryFlashLight},
    {props::kLoadoutPrimarySilencer, &StartUpInventory::hasPrimarySilencer},
    {props::kLoadoutSecondaryFlashLight, &StartUpInventory::hasSecondaryFlashLight},
    {props::kLoadoutSecondarySilencer, &StartUpInventory::hasSecondarySilencer},
    {props::kLoadoutGasMask, &StartUpInventory::gasMask},
    {props::kLoadoutAntiFlash, &StartUpInventory::antiFlash},
    {props::kLoadoutJacket, &StartUpInventory::combatJacket},
    {props::kLoadoutHeavyVest, &StartUpInventory::heavyArmor},
};
}  // namespace

// Each value goes out in its field's own type (string, int32_t or bool), because the receiving
// side accepts no other type for that key.
net::Properties StartUpInventory::ToMemberProperties() const {
  net::Properties out{{std::string(props::kLoadoutPrimary), primaryItem},
                      {std::string(props::kLoadoutSecondary), secondaryItem},
                      {std::string(props::kLoadoutPrimarySight), primarySight},
                      {std::string(props::kLoadoutSecondarySight), secondarySight}};
  for (auto [key, field] : kPublishedFlags) out.emplace(std::string(key), this->*field);
  return out;
}

StartUpInventory* StartUpInventory::AddMemberRecord(SceneObject& character, const net::MemberInfo& member) {
  // The primary gun stands for the whole loadout: without its key no record is added, whatever
  // else was published.
  if (!member.properties.contains(props::kLoadoutPrimary)) return nullptr;
  StartUpInventory* record = nullptr;
  {
    // The guard's scope lets memberRecord_ be set before Awake looks at it. Otherwise Awake would
    // treat this component as a candidate for the run's record.
    World::AwakeGuard guard(character.world());
    record = &character.AddComponent<StartUpInventory>();
    record->memberRecord_ = true;
    // What the member did not say, or said wrongly, is what this client's record says.
    if (const StartUpInventory* run = instance(character.world()))
      record->TakeMemberProperties(run->ToMemberProperties(), run->gameObject().path());
    // This second pass overwrites the first, so the order matters: a member that published only
    // "P90" gets that gun and this client's choices for the rest.
    record->TakeMemberProperties(member.properties, fmt::format("Member {}", member.actor));
  }
  return record;
}

void StartUpInventory::TakeMemberProperties(const net::Properties& p, const std::string& from) {
  // One published value: taken when it has the field's type and makes sense, else warned about.
  auto take = [&](std::string_view key, auto& out, auto valid, std::string_view what) {
    using T = std::remove_reference_t<decltype(out)>;
    // A missing key is no error and leaves the field as it was, without a warning.
    auto it = p.find(key);
    if (it == p.end()) return;
    // get_if gives null when the value holds another type, so an int 1 published for a flag is
    // refused, and valid never sees a wrong type.
    if (const T* v = std::get_if<T>(&it->second); v && valid(*v))
      out = *v;
    else
      log::Warn("{} published \"{}\" as {}; the character copy \"{}\" keeps this client's choice there.", from,
                key, what, gameObject().path());
  };
  auto sightOf = [](int32_t count) { return [count](int32_t n) { return n >= 0 && n < count; }; };
  take(props::kLoadoutPrimary, primaryItem, [](const std::string& n) { return PrimaryGunIndex(n) >= 0; },
       "no gun of that slot");
  take(props::kLoadoutSecondary, secondaryItem, [](const std::string& n) { return SecondaryGunIndex(n) >= 0; },
       "no gun of that slot");
  take(props::kLoadoutPrimarySight, primarySight, sightOf(kPrimarySights), "no sight the guns have");
  take(props::kLoadoutSecondarySight, secondarySight, sightOf(kSecondarySights), "no sight the guns have");
  for (auto [key, field] : kPublishedFlags) take(key, this->*field, [](bool) { return true; }, "no true or false");
  // Each flag was taken on its own, so the pair can only be checked once both are in.
  if (gasMask && antiFlash) antiFlash = false;  // as the run's record decides it
}

void StartUpInventory::Awake() {
  // Another member's record belongs to its character's copy alone.
  if (memberRecord_) return;
  // This runs before the search for an existing record, so a second record gets its designer
  // values checked too.
  CheckDesignerValues();
  if (StartUpInventory* current = instance(world()); current && current != this) {
    log::Warn("\"{}\" has a second StartUpInventory; the one on \"{}\" stays the loadout record of the run and "
              "this one is not used.",
              gameObject().path(), current->gameObject().path());
    return;
  }
  world().SetInstance(this);
  // A record under a parent is still registered and used in this world; it only misses being kept.
  if (gameObject().parent())
    log::Warn("The StartUpInventory on \"{}\" is not on a root object, so it will not be kept across scene loads.",
              gameObject().path());
  else
    gameObject().SetKeepAcrossScenes(true);
}

// Repairs the fields in place. Each warning comes before its assignment so that it still shows the
// designer's value.
void StartUpInventory::CheckDesignerValues() {
  if (PrimaryGunIndex(primaryItem) < 0) {
    log::Warn("StartUpInventory on \"{}\": field \"primaryItem\" is \"{}\", which is not a primary gun ({}); "
              "it starts with \"{}\".",
              gameObject().path(), primaryItem, fmt::join(kPrimaryGuns, ", "), settings::kPGun.textDefault);
    primaryItem = settings::kPGun.textDefault;
  }
  if (SecondaryGunIndex(secondaryItem) < 0) {
    log::Warn("StartUpInventory on \"{}\": field \"secondaryItem\" is \"{}\", which is not a secondary gun ({}); "
              "it starts with \"{}\".",
              gameObject().path(), secondaryItem, fmt::join(kSecondaryGuns, ", "), settings::kSGun.textDefault);
    secondaryItem = settings::kSGun.textDefault;
  }
  if (gasMask && antiFlash) {
    log::Warn("StartUpInventory on \"{}\": \"gasMask\" and \"antiFlash\" cannot both be worn; it starts with the "
              "gas mask.",
              gameObject().path());
    antiFlash = false;
  }
}

}  // namespace bl
