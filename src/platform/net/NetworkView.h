#pragma once
// The networking handle of an object: a view id equal on every client, an owner and an
// is-mine flag. Scene objects take their ids from the scene file and belong to the master
// client; created objects belong to the member who created them.
#include <functional>
#include <span>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/net/NetTypes.h"

namespace bl::net {

class NetworkService;

class NetworkView : public Component {
  BL_COMPONENT(NetworkView, Component)
 public:
  int32_t viewId() const { return viewId_; }
  // 0 for a scene object, which the master client controls.
  int32_t ownerActor() const { return ownerActor_; }
  bool isSceneView() const { return ownerActor_ == 0; }
  bool isMine() const;
  const MemberInfo* owner() const;
  NetworkService* service() const;

  // Sends a remote call by method name; see NetworkService::SendRpc.
  bool Rpc(std::string_view method, RpcTarget target, std::span<const Value> args = {});
  bool RpcTo(int32_t actor, std::string_view method, std::span<const Value> args = {});

  // Set before the view wakes (by the scene loader or the service).
  void SetViewId(int32_t id) { viewId_ = id; }
  void SetOwnerActor(int32_t actor) { ownerActor_ = actor; }
  const std::string& templateName() const { return templateName_; }
  void SetTemplateName(std::string name) { templateName_ = std::move(name); }

  // The receiving side of the owner's state stream; older updates than the last are dropped.
  using StateReceiver = std::function<void(std::span<const uint8_t>)>;
  void SetStateReceiver(StateReceiver receiver) { stateReceiver_ = std::move(receiver); }

  void Visit(FieldVisitor& v) override {
    v("viewId", viewId_);
    v("ownerActor", ownerActor_);
  }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class NetworkService;
  void ReceiveState(uint32_t sequence, std::span<const uint8_t> payload);

  int32_t viewId_ = 0;
  int32_t ownerActor_ = 0;
  std::string templateName_;
  NetworkService* registeredWith_ = nullptr;
  StateReceiver stateReceiver_;
  uint32_t stateSequence_ = 0;  // last sent
  uint32_t lastReceived_ = 0;
  bool receivedAny_ = false;
};

}  // namespace bl::net
