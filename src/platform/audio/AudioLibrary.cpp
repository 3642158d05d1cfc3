/*
 * Turns a JSON clip table into a list held in memory and finds clips in it by name. Load reads the
 * text and passes it to Parse, which checks the entries in file order and stops at the first bad
 * one, with a message in the caller's error string. Good entries gather in a local list that
 * replaces the member only at the end.
 */
#include "platform/audio/AudioLibrary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/TextFile.h"
#include <nlohmann/json.hpp>
#include "platform/engine/GameDataDir.h"

namespace bl {

std::string AudioLibrary::DefaultPath() { return bl::GameDataDir() + "/audio/clips.json"; }

bool AudioLibrary::Load(const std::string& path, std::string& error) {
  auto text = ReadTextFile(path, error);
  if (!text) return false;
  return Parse(*text, path, error);
}

bool AudioLibrary::Parse(std::string_view json, const std::string& fileName, std::string& error) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::parse_error& e) {
    const size_t upTo = std::min(static_cast<size_t>(e.byte), json.size());
    const auto line = 1 + std::count(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(upTo), '\n');
    error = fmt::format("{}: is not valid JSON (line {}).", fileName, line);
    return false;
  }
  if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_array()) {
    error = fmt::format("{}: expected an object with a list \"clips\" of {{\"name\", \"length\", \"file\"}}.", fileName);
    return false;
  }
  std::vector<AudioClipInfo> clips;
  std::set<std::string, std::less<>> names;
  const auto& list = doc["clips"];
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& entry = list[i];
    const std::string where = fmt::format("{}: clips[{}]", fileName, i);
    if (!entry.is_object()) {
      error = where + " must be an object {\"name\", \"length\", \"file\"}.";
      return false;
    }
    if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get<std::string>().empty()) {
      error = where + ": field \"name\" must be the clip's name, a non-empty text.";
      return false;
    }
    AudioClipInfo clip;
    clip.name = entry["name"].get<std::string>();
    const std::string named = fmt::format("{} (\"{}\")", where, clip.name);
    // Unknown keys are refused, so a misspelt optional "file" is reported instead of silently
    // leaving the clip without one.
    for (const auto& [key, value] : entry.items())
      if (key != "name" && key != "length" && key != "file") {
        error = fmt::format("{}: \"{}\" is not a field of a clip (name, length, file).", named, key);
        return false;
      }
    if (!names.insert(clip.name).second) {
      error = fmt::format("{}: the name is already used by an earlier clip.", named);
      return false;
    }
    const auto length = entry.find("length");
    // The order matters: the iterator is tested before it is read, and the type before
    // get<double>, which throws on text.
    if (length == entry.end() || !length->is_number() || !std::isfinite(length->get<double>()) ||
        length->get<double>() <= 0.0) {
      error = named + ": field \"length\" must be the clip's length in seconds, a number greater than 0.";
      return false;
    }
    clip.length = length->get<float>();
    if (const auto file = entry.find("file"); file != entry.end()) {
      if (!file->is_string()) {
        error = named + ": field \"file\" must be a path relative to the data folder, as text.";
        return false;
      }
      clip.file = file->get<std::string>();
    }
    clips.push_back(std::move(clip));
  }
  // Pointers handed out earlier by Find dangle from here on.
  clips_ = std::move(clips);
  return true;
}

const AudioClipInfo* AudioLibrary::Find(std::string_view name) const {
  for (const AudioClipInfo& c : clips_)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace bl
