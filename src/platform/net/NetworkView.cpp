/*
 * Ties an object to its world's network service: the view registers on waking and unregisters on
 * destruction, passes outgoing calls to the service with itself as the address, and filters
 * incoming state before its receiver sees it.
 */
#include "platform/net/NetworkView.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"

namespace bl::net {

NetworkService* NetworkView::service() const { return NetworkService::Of(world()); }

bool NetworkView::isMine() const {
  NetworkService* s = service();
  if (!s) return true;  // a world without networking owns everything
  // IsMasterClient also requires being in a room, so outside one a scene view is nobody's here.
  return isSceneView() ? s->IsMasterClient() : ownerActor_ == s->localActor();
}

const MemberInfo* NetworkView::owner() const {
  NetworkService* s = service();
  if (!s) return nullptr;
  return s->FindMember(isSceneView() ? s->masterActor() : ownerActor_);
}

bool NetworkView::Rpc(std::string_view method, RpcTarget target, std::span<const Value> args) {
  NetworkService* s = service();
  if (!s) return false;
  return s->SendRpc(*this, method, target, 0, args);
}

bool NetworkView::RpcTo(int32_t actor, std::string_view method, std::span<const Value> args) {
  NetworkService* s = service();
  if (!s) return false;
  return s->SendRpc(*this, method, RpcTarget::Member, actor, args);
}

// The signed difference survives wrap-around: after 0xFFFFFFFF, number 1 gives 2 and passes, while
// a repeat gives 0 and is dropped. The first update passes whatever its number, since there is
// nothing to compare it with.
void NetworkView::ReceiveState(uint32_t sequence, std::span<const uint8_t> payload) {
  // Sequenced: an update older than the newest seen is stale (serial number arithmetic).
  if (receivedAny_ && static_cast<int32_t>(sequence - lastReceived_) <= 0) return;
  receivedAny_ = true;
  lastReceived_ = sequence;
  if (stateReceiver_) stateReceiver_(payload);
}

void NetworkView::Awake() {
  if (NetworkService* s = service()) s->Register(*this);
}

void NetworkView::OnDestroy() {
  if (registeredWith_) registeredWith_->Unregister(*this);
}

}  // namespace bl::net
