/*
 * Plays the click as a one-shot; without a source or a clip name, a press does nothing.
 */
#include "effects/UISound.h"

#include "platform/audio/AudioSource.h"

namespace bl {

void UISound::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("clickSound", clickSound);
  v("audioSource", audioSource);
}

void UISound::PlayUISound() {
  if (AudioSource* source = audioSource.get(); source && !clickSound.empty()) source->PlayOneShot(clickSound);
}

}  // namespace bl
