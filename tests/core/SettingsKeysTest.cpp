/*
 * Checks the typed helpers that sit between a SettingsStore and the keys in the settings
 * namespace. A read takes the stored value first, then the key's own default, then the fallback
 * passed by the caller. A helper of the wrong type, a non-finite float or a value out of range
 * gives a warning and a substitute, and what is stored stays as it was. Tests that count warnings
 * create their LogCapture before the calls of interest, because the counts are exact.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "core/SettingsKeys.h"
#include "support/LogCapture.h"

namespace bl {
namespace {

using test::LogCapture;

TEST(SettingsKeys, KeysAreListedOnce) {
  std::set<std::string_view> names;
  for (const SettingKey* key : settings::kAll) {
    // insert reports false when the name is already in the set, so two keys sharing a name fail
    // here. Find must then return the address of the listed key itself, not an equal copy.
    EXPECT_TRUE(names.insert(key->key).second) << key->key;
    EXPECT_EQ(settings::Find(key->key), key) << key->key;
  }
  // A key added to or removed from kAll changes this count, so the number has to be updated with
  // the list.
  EXPECT_EQ(names.size(), 29u);
  EXPECT_EQ(settings::Find("rating"), nullptr);
}

TEST(SettingsKeys, ReadDefaultsWhenNothingIsStored) {
  SettingsStore store;
  EXPECT_EQ(ReadInt(store, settings::kAntiFlash), 1);
  EXPECT_EQ(ReadInt(store, settings::kHv), 1);
  EXPECT_EQ(ReadInt(store, settings::kNoF), 2);
  EXPECT_EQ(ReadInt(store, settings::kNoG), 1);
  EXPECT_EQ(ReadInt(store, settings::kPM), 3);
  EXPECT_EQ(ReadInt(store, settings::kGasMask), 0);
  EXPECT_EQ(ReadString(store, settings::kPGun), "AK47");
  EXPECT_EQ(ReadString(store, settings::kSGun), "M1911");
  EXPECT_EQ(ReadString(store, settings::kPlayerName), "");
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kDDensity), 0.5f);
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kDDistance), 60.f);
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kPError), 1.f);
}

TEST(SettingsKeys, StoredValueWinsOverDefault) {
  SettingsStore store;
  // 0 is the light vest and no goggles: the values a default of 1 would hide.
  EXPECT_TRUE(WriteInt(store, settings::kHv, 0));
  EXPECT_TRUE(WriteInt(store, settings::kAntiFlash, 0));
  EXPECT_TRUE(WriteString(store, settings::kPGun, "M4"));
  EXPECT_TRUE(WriteFloat(store, settings::kDDistance, 20.f));
  EXPECT_EQ(ReadInt(store, settings::kHv), 0);
  EXPECT_EQ(ReadInt(store, settings::kAntiFlash), 0);
  EXPECT_EQ(ReadString(store, settings::kPGun), "M4");
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kDDistance), 20.f);
  // The helpers use the plain key, so other readers of the store see the same value.
  EXPECT_EQ(store.GetInt("hv", 1), 0);
}

TEST(SettingsKeys, WrongTypeIsRefused) {
  SettingsStore store;
  // Five warnings are expected at the end: one for each of the three refused writes and one for
  // each of the two refused reads.
  LogCapture log;
  EXPECT_FALSE(WriteString(store, settings::kHv, "1"));
  EXPECT_FALSE(WriteFloat(store, settings::kNoF, 4.f));
  EXPECT_FALSE(WriteInt(store, settings::kPGun, 3));
  EXPECT_FALSE(store.HasKey("hv"));
  EXPECT_FALSE(store.HasKey("noF"));
  EXPECT_FALSE(store.HasKey("pGun"));

  // Set directly in the store, past the helpers, so that an int really is there when ReadFloat
  // asks for it. The refusal gives 0, not the key's default of 2.
  store.SetInt("noF", 4);
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kNoF), 0.f);  // refused, not the stored 4
  EXPECT_EQ(ReadInt(store, settings::kPGun), 0);
  EXPECT_EQ(log.Warnings().size(), 5u);
  EXPECT_EQ(log.Warnings().front(), "Setting \"hv\" is an int, so it cannot be written as a string.");
}

TEST(SettingsKeys, AStoredFloatThatIsNoNumberReadsTheDefault) {
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    SettingsStore store;
    store.SetFloat("dDistance", bad);
    LogCapture log;
    EXPECT_FLOAT_EQ(ReadFloat(store, settings::kDDistance), 60.f);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_NE(log.Warnings()[0].find("\"dDistance\""), std::string::npos) << log.Warnings()[0];
    EXPECT_TRUE(store.HasKey("dDistance"));  // kept for whoever wrote it
  }
}

TEST(SettingsKeys, ReaderDefaults) {
  SettingsStore store;
  // The settings screen and the mission manager read the quality with different fallbacks.
  EXPECT_EQ(ReadInt(store, settings::kQualityValue, 1), 1);
  EXPECT_EQ(ReadInt(store, settings::kQualityValue, 0), 0);
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kSensitivity, 0.35f), 0.35f);
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kAimSensitivity, 0.2f), 0.2f);
  ASSERT_TRUE(WriteInt(store, settings::kQualityValue, 2));
  ASSERT_TRUE(WriteFloat(store, settings::kSensitivity, 0.8f));
  EXPECT_EQ(ReadInt(store, settings::kQualityValue, 1), 2);
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kSensitivity, 0.35f), 0.8f);

  // Created after the reads above, so just the two misuses below are counted: a key without a
  // default read with no fallback, and a fallback given for a key that has its own default.
  LogCapture log;
  EXPECT_FLOAT_EQ(ReadFloat(store, settings::kAimSensitivity), 0.f);  // no default given
  EXPECT_EQ(ReadInt(store, settings::kNoF, 7), 2);                    // the key's own default wins
  EXPECT_EQ(log.Warnings().size(), 2u);
}

TEST(SettingsKeys, AStoredValueOutOfRangeReadsTheReadersDefaultAndStaysStored) {
  struct Case {
    float stored;
    float read;
    size_t warnings;
  };
  // 0.1 and 5 are accepted, while 0, -3 and 80 give the fallback of 0.7 with one warning each.
  for (Case c : {Case{2.f, 2.f, 0}, Case{0.1f, 0.1f, 0}, Case{5.f, 5.f, 0}, Case{0.f, 0.7f, 1}, Case{-3.f, 0.7f, 1},
                 Case{80.f, 0.7f, 1}}) {
    SettingsStore store;
    store.SetFloat("Sensitivity", c.stored);
    LogCapture log;
    EXPECT_FLOAT_EQ(ReadFloatInRange(store, settings::kSensitivity, 0.7f, settings::kMinSensitivity,
                                     settings::kMaxSensitivity),
                    c.read)
        << c.stored;
    EXPECT_EQ(log.Warnings().size(), c.warnings) << c.stored;
    EXPECT_FLOAT_EQ(store.GetFloat("Sensitivity", -1.f), c.stored);
  }
  SettingsStore store;
  store.SetInt("QualityValue", 9);
  LogCapture log;
  EXPECT_EQ(ReadIntInRange(store, settings::kQualityValue, 1, 0, 5), 1);
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_EQ(log.Warnings()[0],
            "Stored setting \"QualityValue\" is 9, outside 0 to 5; 1 is used until a new choice is made.");
  // The range belongs to the call, not to the key: the same stored 9 fails against 0 to 5 and
  // passes against 0 to 9, where the upper bound is included.
  EXPECT_EQ(ReadIntInRange(store, settings::kQualityValue, 1, 0, 9), 9);
  EXPECT_EQ(store.GetInt("QualityValue", 0), 9);
}

TEST(SettingsKeys, RatingKeys) {
  SettingsStore store;
  const std::string level = "rating_suburban";
  EXPECT_EQ(ReadString(store, settings::RatingKey(level)), "-");
  EXPECT_TRUE(WriteString(store, settings::RatingKey(level), "A"));
  EXPECT_EQ(ReadString(store, settings::RatingKey(level)), "A");
  EXPECT_EQ(ReadString(store, settings::RatingKey("rating_bank")), "-");

  // A rating key named like a fixed key would overwrite it; an unnamed one has no key at all.
  LogCapture log;
  // Three warnings come from the two refused writes and the later read through the clashing rating
  // key. The read of kPGun between them is silent and still gives its default, which shows that
  // the "S" was not stored there.
  EXPECT_FALSE(WriteString(store, settings::RatingKey("pGun"), "S"));
  EXPECT_FALSE(WriteString(store, settings::RatingKey(""), "S"));
  EXPECT_EQ(ReadString(store, settings::kPGun), "AK47");
  EXPECT_EQ(ReadString(store, settings::RatingKey("pGun")), "-");
  EXPECT_EQ(log.Warnings().size(), 3u);
}

}  // namespace
}  // namespace bl
