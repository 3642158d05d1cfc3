#pragma once
// The player's interaction driver: a ray from the centre of the view finds the thing to use,
// its prompt shows while it can be used, and the interaction input (F, or the on-screen
// button) uses it at once or starts a hold that runs to the thing's hold time. With nothing
// in view the input is the warning shout. It runs on the owning client only: remote copies
// show no screen and take no input.
#include <cstdint>

#include "platform/engine/World.h"

namespace bl {

class Camera;
class Image;
class Interactable;
class Label;
class Player;
namespace net {
class NetworkView;
}

class HandleInteraction : public Component {
  BL_COMPONENT(HandleInteraction, Component)
 public:
  static void DeclareMethods(MethodRegistrar<HandleInteraction>& m);
  void Visit(FieldVisitor& v) override;

  // The on-screen interaction button.
  void WarnMobile();
  // Cancels a running hold.
  void HoldInteractionFalse();

  float interactionDistance = 2.f;
  int32_t mask = -1;
  Ref<SceneObject> interactionText;  // the prompt
  Ref<Label> text;
  Ref<Image> indicator;  // the hold's progress, by its fill
  float interactionProgress = 0.f;
  bool interactionComplete = false;
  bool holdInteraction = false;
  Ref<Interactable> interactable1;  // what is in view this frame
  Ref<Player> player;
  Ref<net::NetworkView> netView;
  Ref<Camera> wcamera;

 protected:
  void Start() override;
  void Update() override;

 private:
  bool IsMine() const;
  int32_t ViewId() const;
  void InteractionRay();
  void HoldProgress();
  void InteractionInput();
  void ShowPrompt(bool shown);
  void SetFill(float fill);
};

}  // namespace bl
