#pragma once
// Builds scene objects from data: scene files, templates placed with overrides, and the
// templates the network service creates by name. A build is all or nothing: a bad file
// stops it with one message naming the file, the object path, the field and what was
// expected, and the objects made so far are taken away again before anything woke.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace bl {

class Component;
class FieldVisitor;
class SceneObject;
class World;

class SceneLoader {
 public:
  explicit SceneLoader(World& world) : world_(world) {}

  // Every <Name>.json of the folder is the template Name. On failure nothing is added.
  bool LoadTemplates(const std::string& folder, std::string& error);
  // One template from JSON text or a parsed document; `file` names it in messages.
  bool AddTemplate(const std::string& name, const nlohmann::json& root, const std::string& file, std::string& error);
  bool HasTemplate(std::string_view name) const { return templates_.find(name) != templates_.end(); }
  std::vector<std::string> TemplateNames() const;

  // Builds the objects of a scene document ({"objects": [...]}) as new roots. The objects do
  // not wake until the caller's World::AwakeGuard goes. Returns the roots, or nothing and
  // the message.
  std::optional<std::vector<SceneObject*>> BuildScene(const nlohmann::json& scene, const std::string& file,
                                                     std::string& error);
  // One object of a template as a new root (or under a parent); null and the message on failure.
  SceneObject* BuildTemplate(std::string_view name, SceneObject* parent, std::string& error);

  // Writes one declared field from JSON as a scene file would (references from the world's
  // roots); the message on failure, in which case the field may be partly written.
  std::optional<std::string> SetField(Component& component, std::string_view field, const nlohmann::json& value);

  // Reads a structure's declared fields (its Visit) from a JSON object, as a scene file would;
  // `where` names it in the message ("navigation settings").
  std::optional<std::string> ReadFields(const std::function<void(FieldVisitor&)>& visit, const nlohmann::json& fields,
                                        const std::string& file, const std::string& where);

  // Reads and parses a JSON file; the message names the file and the line of a syntax error.
  static std::optional<nlohmann::json> ReadJson(const std::string& path, std::string& error);

 private:
  struct Template {
    nlohmann::json root;
    std::string file;
  };
  class Build;

  World& world_;
  std::map<std::string, Template, std::less<>> templates_;
};

}  // namespace bl
