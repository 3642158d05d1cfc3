#pragma once
// A text field (player name, room name, room password). The window types into it with
// SetText; the game reads Text().
//
// A password field never shows its text: the window draws one '*' per character and its
// "text" field is a secret, which dumps show masked. contentType is declared before text so
// a loader sets it first.
#include <cstdint>
#include <string>

#include "platform/engine/World.h"

namespace bl {

// Keep the numbers, data files use them.
enum class ContentType : int32_t { Standard = 0, Password = 1 };

class TextInput : public Component {
  BL_COMPONENT(TextInput, Component)
 public:
  void Visit(FieldVisitor& v) override;

  const std::string& Text() const { return text_; }
  // Cut to characterLimit characters (UTF-8 code points, never half of one) when there is a limit.
  void SetText(std::string text);
  // What the window draws: the text, or one '*' per character of a password.
  std::string DisplayText() const;
  bool IsPassword() const { return contentType == ContentType::Password; }

  bool interactable = true;
  std::string placeholder;      // shown while the text is empty
  int32_t characterLimit = 0;   // 0: no limit
  ContentType contentType = ContentType::Standard;

 protected:
  void Awake() override { SetText(text_); }

 private:
  std::string text_;
};

}  // namespace bl
