/*
 * Lifecycle overrides, the trigger callback and the named calls all go through Note, which appends
 * "label.event", so recorders sharing one journal leave a single sequence in call order.
 */
#pragma once
// A component that writes every engine call it gets into a shared journal.
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl::test {

using Journal = std::vector<std::string>;

class Recorder : public Component {
  BL_COMPONENT(Recorder, Component)
 public:
  Recorder(Journal& journal, std::string label) : journal_(&journal), label_(std::move(label)) {}

  static void DeclareMethods(MethodRegistrar<Recorder>& m) {
    m.DelayedCall("Ping", &Recorder::Ping);
    m.RemoteCall("Hit", &Recorder::Hit);
  }

  void Ping() { Note("Ping"); }
  // The cast drops the fraction: damage 12.9 from 3 is logged as "Hit 12 3".
  void Hit(float damage, int32_t by) { Note("Hit " + std::to_string(static_cast<int>(damage)) + " " + std::to_string(by)); }

  void OnTriggerEnter(Collider&) override { Note("TriggerEnter"); }

  std::function<void(Recorder&)> onUpdate;
  std::function<void(Recorder&)> onStart;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override {
    Note("Start");
    // Runs after the note, so entries the hook causes follow "Start"; calling an empty
    // std::function would throw, hence the test.
    if (onStart) onStart(*this);
  }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const std::string& what) { journal_->push_back(label_ + "." + what); }
  // Not owned: the journal must outlive this component, as OnDestroy still writes to it.
  Journal* journal_;
  std::string label_;
};

}  // namespace bl::test
