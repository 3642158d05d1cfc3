/*
 * Keeps a count of player colliders inside the trigger and moves the door only when that count
 * leaves or returns to zero. Each such change sets the animator's bool and plays the matching
 * clip.
 */
#include "world/OpenCloseDoor.h"

#include "core/Tags.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/physics/Collider.h"

namespace bl {

void OpenCloseDoor::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("anim", anim);
  v("aud", aud);
  v("audClips", audClips);
  v("playersInside", playersInside);
}

void OpenCloseDoor::Start() {
  anim = gameObject().GetComponent<Animator>();
  if (aud && audClips.size() != 2)
    log::Warn("OpenCloseDoor on \"{}\": audClips needs two clips (opening, closing), not {}; the door swings "
              "without a sound where one is missing.",
              gameObject().path(), audClips.size());
}

void OpenCloseDoor::OnTriggerEnter(Collider& other) {
  if (other.gameObject().tag() != tags::kPlayer) return;
  if (++playersInside == 1) Swing(true);
}

void OpenCloseDoor::OnTriggerExit(Collider& other) {
  // An exit at zero is dropped: a count of -1 would make the next enter reach only 0, and the door
  // would stay shut.
  if (other.gameObject().tag() != tags::kPlayer || playersInside == 0) return;
  if (--playersInside == 0) Swing(false);
}

void OpenCloseDoor::Swing(bool opening) {
  if (anim) anim->SetBool("open", opening);
  const size_t i = opening ? 0 : 1;
  // With a single clip, opening still sounds and closing stops here, after the animator has been
  // told.
  if (!aud || i >= audClips.size()) return;
  aud->clip = audClips[i];
  aud->Play();
}

}  // namespace bl
