/*
 * Finds the thing a character looks at and uses it at once or by a timed hold. Each frame on the
 * owning client a ray picks interactable1, HoldProgress then advances a running hold on it, and
 * the key is read last, so a hold started by F gains its first time in the next frame. The
 * on-screen button enters through WarnMobile into the same InteractionInput. The hold lives
 * between frames in holdInteraction, interactionProgress and interactionComplete.
 */
#include "player/HandleInteraction.h"

#include <algorithm>

#include "core/Interactable.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/Player.h"

namespace bl {

void HandleInteraction::DeclareMethods(MethodRegistrar<HandleInteraction>& m) {
  m.Button("WarnMobile", &HandleInteraction::WarnMobile);
  m.Button("HoldInteractionFalse", &HandleInteraction::HoldInteractionFalse);
}

void HandleInteraction::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("interactionDistance", interactionDistance);
  v("mask", mask);
  v("interactionText", interactionText);
  v("text", text);
  v("indicator", indicator);
  v("interactionProgress", interactionProgress);
  v("interactionComplete", interactionComplete);
  v("holdInteraction", holdInteraction);
  v("interactable1", interactable1);
  v("player", player);
  v("netView", netView);
  v("wcamera", wcamera);
}

void HandleInteraction::Start() {
  if (!player) player = gameObject().GetComponentInParent<Player>();
  if (!netView) netView = gameObject().GetComponentInParent<net::NetworkView>();
  // The view the shot leaves by is the one things are used by.
  if (!wcamera) wcamera = player && player->mainCam ? player->mainCam.get() : Camera::Main(world());
}

// Without a network view the character counts as the local one, so a scene without networking
// still takes input.
bool HandleInteraction::IsMine() const { return !netView || netView->isMine(); }

int32_t HandleInteraction::ViewId() const { return netView ? netView->viewId() : 0; }

void HandleInteraction::ShowPrompt(bool shown) {
  if (interactionText && interactionText->activeSelf() != shown) interactionText->SetActive(shown);
}

void HandleInteraction::SetFill(float fill) {
  if (indicator) indicator->fillAmount = std::clamp(fill, 0.f, 1.f);
}

void HandleInteraction::Update() {
  if (!IsMine()) return;
  // Through the under-door camera the thing in use stays the target, so the same hold ends it.
  if (player && player->usingUDC)
    ShowPrompt(false);
  else
    InteractionRay();
  HoldProgress();
  if (Input::Of(world()).GetKeyDown(KeyCode::F)) InteractionInput();
}

void HandleInteraction::InteractionRay() {
  if (!wcamera) return;
  const Ray ray = wcamera->ViewportPointToRay({0.5f, 0.5f, 0.f});
  auto hit = PhysicsWorld::Of(world()).Raycast(ray.origin, ray.direction, interactionDistance,
                                               static_cast<LayerMask>(mask));
  // The component must sit on the very object the ray hits; a nearer object without one blocks
  // what lies behind it and gives null.
  interactable1 = hit ? hit->gameObject().GetComponent<Interactable>() : nullptr;
  if (interactable1 && interactable1->canInteract) {
    ShowPrompt(true);
    if (text) text->text = interactable1->interactionMessage;
    return;
  }
  ShowPrompt(false);
  SetFill(0.f);
}

void HandleInteraction::HoldProgress() {
  if (!holdInteraction || !interactable1) return;
  // The step after a completed hold ends here: interactionComplete was left true below, so the
  // flags are cleared and one hold does not use the thing twice. A thing that stops being usable
  // midway ends the hold the same way.
  if (!interactable1->canInteract || interactionComplete) {
    interactionComplete = false;
    interactionProgress = 0.f;
    holdInteraction = false;
    SetFill(0.f);
    return;
  }
  interactionProgress += world().time().deltaTime;
  // The display drains one unit a second, whatever the hold time.
  SetFill(1.f - interactionProgress);
  // With an interactionTime of 2 and frames of 0.5 s the fourth frame brings the progress to 2 and
  // fires the use.
  if (interactionProgress >= interactable1->interactionTime) {
    interactionComplete = true;
    interactable1->BaseHoldInteract(ViewId());
    interactionProgress = 0.f;
    SetFill(0.f);
  }
}

void HandleInteraction::InteractionInput() {
  if (!interactable1) {
    if (player) player->Warn();
    return;
  }
  if (!interactable1->canInteract) return;
  if (interactable1->interactionType == InteractionType::Normal)
    interactable1->BaseInteract(ViewId());
  else
    holdInteraction = true;
}

void HandleInteraction::WarnMobile() {
  if (!IsMine()) return;
  InteractionInput();
}

void HandleInteraction::HoldInteractionFalse() {
  holdInteraction = false;
  interactionComplete = false;
  interactionProgress = 0.f;
}

}  // namespace bl
