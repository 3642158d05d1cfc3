/*
 * Keeps a field's text within its limit and masks passwords, counting UTF-8 characters by skipping
 * continuation bytes.
 */
#include "platform/ui/TextInput.h"

namespace bl {
namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if (!Continuation(c)) ++n;
  return n;
}

}  // namespace

void TextInput::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("interactable", interactable);
  v("contentType", contentType);
  v("placeholder", placeholder);
  v("characterLimit", characterLimit);
  if (IsPassword())
    v.Secret("text", text_);
  else
    v("text", text_);
}

void TextInput::SetText(std::string text) {
  if (characterLimit > 0) {
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (Continuation(text[i])) continue;
      // The cut falls on the first byte of the character over the limit: with a limit of 2, "aéb"
      // is cut at byte 3 and leaves "aé".
      if (kept == static_cast<size_t>(characterLimit)) {
        text.resize(i);
        break;
      }
      ++kept;
    }
  }
  text_ = std::move(text);
}

std::string TextInput::DisplayText() const {
  return IsPassword() ? std::string(CodePoints(text_), '*') : text_;
}

}  // namespace bl
