#pragma once
// The interface as the console and tests reach it: by object path, with an answer that says
// what went wrong in a whole sentence.
//
//   UiQuery ui(world);
//   if (auto r = ui.ClickButton("Canvas/MainMenu/Play"); !r) report(r.error);
//   for (const auto& line : ui.VisibleLabels()) ...
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

struct UiResult {
  std::string error;  // empty on success
  int ran = 0;        // click entries or notices that ran
  explicit operator bool() const { return error.empty(); }
};

struct UiLabelLine {
  std::string path;
  std::string text;
};

class UiQuery {
 public:
  // How a path becomes an object: the world's own lookup unless told (the console adds names).
  using Resolver = std::function<SceneObject*(std::string_view path)>;
  explicit UiQuery(World& world, Resolver resolve = {}) : world_(world), resolve_(std::move(resolve)) {}

  // The button must be shown and interactable.
  UiResult ClickButton(std::string_view path) const;
  UiResult ClickToggle(std::string_view path) const;
  UiResult SetSlider(std::string_view path, float value) const;
  UiResult SetText(std::string_view path, std::string text) const;
  // Labels whose object is active and whose component is enabled, in creation order.
  std::vector<UiLabelLine> VisibleLabels() const;

 private:
  template <class T>
  T* Shown(std::string_view path, const char* what, UiResult& result) const;

  World& world_;
  Resolver resolve_;
};

}  // namespace bl
