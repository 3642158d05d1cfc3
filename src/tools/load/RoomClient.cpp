/*
 * Makes one client as a world of its own: a network service over an ENet link, and a probe object
 * whose view sends the calls. The ledger stamps a call in Send and is handed to the probe together
 * with the clock; the stamp travels packed into a rotation argument. The two byte counts come from
 * encoding such a call, so they need no connection.
 */
#include "tools/load/RoomClient.h"

#include <fmt/format.h>

#include "platform/net/WireCodec.h"
#include "tools/load/LoadProbe.h"

namespace bl::load {

namespace {
// What a game call would carry besides the stamp: an aim, say.
const glm::quat kAim(0.5f, 0.5f, -0.5f, 0.5f);

std::vector<Value> ArgsOf(const CallStamp& stamp) { return {StampToRotation(stamp), kAim}; }
}  // namespace

RoomClient::RoomClient(size_t index, int member, const net::ServerAddress& server,
                       const net::EnetLinkOptions& linkOptions, LoadTally& tally, const Window& window,
                       const LoadClock& clock)
    : index_(index),
      world_(std::make_unique<World>(WorldOptions{.seed = index + 1, .name = fmt::format("load{}", index)})),
      ledger_(member, tally, window) {
  auto link = std::make_unique<net::EnetLink>(server, linkOptions);
  // Taken before the move, which leaves the local pointer empty; the service owns the link from
  // then on.
  link_ = link.get();
  service_ = &world_->AddService<net::NetworkService>(*world_, std::move(link));
  subscription_ = service_->AddCallbacks(*this);
  service_->SetNickName(fmt::format("Load{}", index));
  World::AwakeGuard guard(*world_);
  SceneObject& probe = world_->CreateObject("LoadProbe");
  view_ = &probe.AddComponent<net::NetworkView>();
  view_->SetViewId(kProbeViewId);
  probe.AddComponent<LoadProbe>().Attach(ledger_, clock);
}

RoomClient::~RoomClient() = default;

void RoomClient::Send(int64_t nowUs) {
  const Value args[] = {StampToRotation(ledger_.Stamp(nowUs)), kAim};
  view_->Rpc(kProbeMethod, net::RpcTarget::All, args);
}

// A blank stamp does for measuring: the arguments have the same shape as those Send builds.
size_t RoomClient::SendBytes() {
  return net::Encode(net::ClientMessage{net::RemoteCall{kProbeViewId, std::string(kProbeMethod), net::RpcTarget::All, 0,
                                                        ArgsOf(CallStamp{})}})
      .size();
}

size_t RoomClient::RelayBytes() {
  return net::Encode(net::ServerMessage{
                         net::RemoteCallRelayed{1, kProbeViewId, std::string(kProbeMethod), ArgsOf(CallStamp{})}})
      .size();
}

}  // namespace bl::load
