#pragma once
// The mouse on the interface: a press picks the topmost shown element under it, a release
// over the same button clicks it, a held slider follows the pointer, a clicked text input
// takes the typing. Clicks and typing reach the same components the console's click and type
// commands reach, with the same rules (shown and interactable).
//
// Points are in interface units (see UiSpace.h), from the bottom-left corner, y up.
#include <string_view>

#include <glm/vec2.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/World.h"

namespace bl {
class Button;
class Slider;
class TextInput;
class Toggle;
}  // namespace bl

namespace bl::frontend {

class UiPointer {
 public:
  // True when the press landed on the interface (an interactive element or a visible panel),
  // so the game must not take it as a shot.
  bool Press(World& world, glm::vec2 point);
  void Drag(glm::vec2 point);
  void Release(glm::vec2 point);
  // UTF-8 text typed while a text input has the focus.
  void Type(std::string_view text);
  // Removes the last character (a whole UTF-8 code point).
  void Backspace();
  void Unfocus() { focus_ = {}; }
  // The focused text input, while it is still shown and interactable.
  TextInput* focus() const;

 private:
  Ref<Button> button_;
  Ref<Toggle> toggle_;
  Ref<Slider> slider_;
  Ref<TextInput> focus_;
};

}  // namespace bl::frontend
