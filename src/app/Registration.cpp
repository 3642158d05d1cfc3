/*
 * Adds the engine's component classes to the one global registry, a line per class, so that they
 * can be found by name later. MakeClientWorld calls it before it constructs the World, and the
 * game's own classes follow through the other Register functions there. The console's rpcs command
 * reads the same registry.
 */
#include "app/Registration.h"

#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/kits/CameraShaker.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/kits/FrameRateLimiter.h"
#include "platform/kits/PauseControl.h"
#include "platform/kits/TouchButton.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/OffMeshLink.h"
#include "platform/net/NetworkTransform.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SightSensor.h"
#include "platform/physics/SightTarget.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/Terrain.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace bl {

// The list is written by hand: including a class's header above does not register it, so a new
// class needs both the include and a line here. The registry is shared by the whole process, and
// each MakeClientWorld call runs this list again.
void RegisterPlatformComponents() {
  // A reference, so the calls below reach the shared registry itself and not a local copy.
  auto& r = ComponentRegistry::Global();
  r.Register<net::NetworkView>();
  r.Register<net::NetworkTransform>();
  r.Register<BoxCollider>();
  r.Register<SphereCollider>();
  r.Register<CapsuleCollider>();
  r.Register<MeshCollider>();
  r.Register<Rigidbody>();
  r.Register<Ragdoll>();
  r.Register<CharacterController>();
  r.Register<SightSensor>();
  r.Register<SightTarget>();
  r.Register<NavMeshAgent>();
  r.Register<OffMeshLink>();
  r.Register<Animator>();
  r.Register<AudioSource>();
  r.Register<Camera>();
  r.Register<Light>();
  r.Register<PostProcessVolume>();
  r.Register<RenderSettings>();
  r.Register<Terrain>();
  r.Register<MeshRenderer>();
  r.Register<SkinnedMeshRenderer>();
  r.Register<ParticleSystem>();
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
