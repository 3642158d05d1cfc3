/*
 * Writes the speed to the Animator on each Update, so a changed m_MovingTargetSpeed takes effect
 * without a restart.
 */
#include "ai/MovingTarget.h"

#include "platform/anim/Animator.h"

namespace bl {

void MovingTarget::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("m_Animator", m_Animator);
  v("m_MovingTargetSpeed", m_MovingTargetSpeed);
}

void MovingTarget::Awake() { m_Animator = gameObject().GetComponent<Animator>(); }

void MovingTarget::Update() {
  if (m_Animator) m_Animator->speed = m_MovingTargetSpeed;
}

}  // namespace bl
