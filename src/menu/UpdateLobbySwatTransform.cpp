/*
 * Moves the character between two fixed poses with a sequence that sets one interpolated pose per
 * frame. Each move starts from the opposite fixed pose, not from where the character stands. move_
 * holds the latest sequence, so Start can stop it before launching another.
 */
#include "menu/UpdateLobbySwatTransform.h"

#include <algorithm>

namespace bl {

void UpdateLobbySwatTransform::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("swat", swat);
  v("swatStartPos", swatStartPos);
  v("swatStartRot", swatStartRot);
  v("swatEndPos", swatEndPos);
  v("swatEndRot", swatEndRot);
  v("duration", duration);
}

void UpdateLobbySwatTransform::Awake() { SetPose(swatStartPos, swatStartRot); }

void UpdateLobbySwatTransform::GoToEndPos() { Start(swatStartPos, swatStartRot, swatEndPos, swatEndRot); }
void UpdateLobbySwatTransform::GoToStartPos() { Start(swatEndPos, swatEndRot, swatStartPos, swatStartRot); }

void UpdateLobbySwatTransform::Start(glm::vec3 fromPos, glm::vec3 fromRot, glm::vec3 toPos, glm::vec3 toRot) {
  // Two sequences running together would both set the pose each frame.
  if (move_) StopSequence(move_);
  move_ = StartSequence(Move(fromPos, fromRot, toPos, toRot));
}

void UpdateLobbySwatTransform::SetPose(glm::vec3 position, glm::vec3 euler) {
  if (SceneObject* s = swat.get()) {
    s->transform().SetPosition(position);
    s->transform().SetEulerAngles(euler);
  }
}

Sequence UpdateLobbySwatTransform::Move(glm::vec3 fromPos, glm::vec3 fromRot, glm::vec3 toPos, glm::vec3 toRot) {
  // With a duration of 0.1 and frames of 0.04 seconds, t is 0, 0.04 and 0.08, so f is 0, 0.4 and
  // 0.8.
  for (float t = 0.f; t <= duration; t += world().time().deltaTime) {
    // A move of no length is at its end at once.
    const float f = duration > 0.f ? std::clamp(t / duration, 0.f, 1.f) : 1.f;
    SetPose(fromPos + (toPos - fromPos) * f, fromRot + (toRot - fromRot) * f);
    co_await nextFrame();
  }
}

}  // namespace bl
