#include "app/Registration.h"

#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/kits/CameraShaker.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/kits/FrameRateLimiter.h"
#include "platform/kits/PauseControl.h"
#include "platform/kits/TouchButton.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/render/Terrain.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace bl {

void RegisterPlatformComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<net::NetworkView>();
  r.Register<Animator>();
  r.Register<AudioSource>();
  r.Register<Camera>();
  r.Register<Light>();
  r.Register<PostProcessVolume>();
  r.Register<Terrain>();
  r.Register<UiRect>();
  r.Register<Label>();
  r.Register<Image>();
  r.Register<Slider>();
  r.Register<Toggle>();
  r.Register<TextInput>();
  r.Register<Button>();
  r.Register<FloatingJoystick>();
  r.Register<TouchButton>();
  r.Register<PauseControl>();
  r.Register<FrameRateLimiter>();
  r.Register<CameraShaker>();
}

}  // namespace bl
