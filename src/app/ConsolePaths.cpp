/*
 * Resolves a console path to an object: plain paths go to the world's own lookup, while a path
 * starting with @ first picks a character by its owner and then walks down from it.
 */
#include "app/ConsolePaths.h"

#include <charconv>
#include <optional>

#include "core/Tags.h"
#include "platform/net/NetworkView.h"

namespace bl {
namespace {

// The character a "@me" or "@K" root names: a tagged root with a created (not scene) view.
SceneObject* Character(const World& world, std::string_view who) {
  std::optional<int32_t> actor;
  if (who != "me") {
    int32_t n = 0;
    auto [end, error] = std::from_chars(who.data(), who.data() + who.size(), n);
    // "@2x" names nobody, since the whole text must be a number.
    if (error != std::errc() || end != who.data() + who.size()) return nullptr;
    actor = n;
  }
  for (const auto& o : world.objects()) {
    if (o->destroyed() || o->parent() || o->tag() != tags::kPlayer) continue;
    const auto* view = o->GetComponent<net::NetworkView>();
    if (!view || view->isSceneView()) continue;
    if (actor ? view->ownerActor() == *actor : view->isMine()) return o.get();
  }
  return nullptr;
}

}  // namespace

SceneObject* FindConsoleObject(const World& world, std::string_view path) {
  if (path.empty() || path.front() != '@') return world.FindAny(path);
  size_t slash = path.find('/');
  // For "@2/Body" slash is 2, so one character, "2", is taken; with no slash, npos takes the rest.
  SceneObject* root = Character(world, path.substr(1, slash == std::string_view::npos ? slash : slash - 1));
  if (!root || slash == std::string_view::npos) return root;
  Transform* t = root->transform().Find(path.substr(slash + 1));
  return t && !t->gameObject().destroyed() ? &t->gameObject() : nullptr;
}

}  // namespace bl
