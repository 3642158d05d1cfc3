#pragma once
// The click of an interface button.
#include <string>

#include "platform/engine/World.h"

namespace bl {

class AudioSource;

class UISound : public Component {
  BL_COMPONENT(UISound, Component)
 public:
  static void DeclareMethods(MethodRegistrar<UISound>& m) { m.Button("PlayUISound", &UISound::PlayUISound); }
  void Visit(FieldVisitor& v) override;

  void PlayUISound();

  std::string clickSound;  // a clip of data/audio/clips.json
  Ref<AudioSource> audioSource;
};

}  // namespace bl
