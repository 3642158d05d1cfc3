/*
 * Turns the link's two local end points into world space with the object's transform at the time
 * of the call.
 */
#include "platform/nav/OffMeshLink.h"

#include "platform/engine/SceneObject.h"

namespace bl {

glm::vec3 OffMeshLink::worldStart() const { return transform().TransformPoint(startPoint); }
glm::vec3 OffMeshLink::worldEnd() const { return transform().TransformPoint(endPoint); }

}  // namespace bl
