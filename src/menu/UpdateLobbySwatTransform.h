#pragma once
// The menu character slides between two poses: to the end pose when a room is created, back
// to the start pose when the room is left. A move eases linearly over `duration` seconds of
// game time and stops at the last frame within it, without a final snap.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class UpdateLobbySwatTransform : public Component {
  BL_COMPONENT(UpdateLobbySwatTransform, Component)
 public:
  static void DeclareMethods(MethodRegistrar<UpdateLobbySwatTransform>& m) {
    m.Button("GoToEndPos", &UpdateLobbySwatTransform::GoToEndPos);
    m.Button("GoToStartPos", &UpdateLobbySwatTransform::GoToStartPos);
  }
  void Visit(FieldVisitor& v) override;

  // A new move replaces one under way.
  void GoToEndPos();
  void GoToStartPos();

  Ref<SceneObject> swat;
  glm::vec3 swatStartPos{0.f}, swatStartRot{0.f};  // position; Euler angles in degrees
  glm::vec3 swatEndPos{0.f}, swatEndRot{0.f};
  float duration = 0.1f;

 protected:
  void Awake() override;

 private:
  Sequence Move(glm::vec3 fromPos, glm::vec3 fromRot, glm::vec3 toPos, glm::vec3 toRot);
  void Start(glm::vec3 fromPos, glm::vec3 fromRot, glm::vec3 toPos, glm::vec3 toRot);
  void SetPose(glm::vec3 position, glm::vec3 euler);

  SequenceId move_ = 0;
};

}  // namespace bl
