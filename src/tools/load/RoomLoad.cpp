#include "tools/load/RoomLoad.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "tools/load/LoadError.h"

namespace bl::load {

namespace {
using namespace std::chrono_literals;

// Its own game version: load rooms never share a lobby with players.
constexpr std::string_view kGameVersion = "load-test";
// Connecting thousands at once only overflows socket buffers and waits for ENet's resends.
constexpr size_t kConnectBatch = 250;
constexpr auto kStepTimeout = 30s;

bool InFullRoom(const RoomClient& c) {
  return c.service().InRoom() && c.service().members().size() == static_cast<size_t>(kRoomSize);
}
}  // namespace

RoomLoad::RoomLoad(const LoadClock& clock, RoomLoadOptions options, ThreadWatch* watch)
    : LoadRun(clock, options.rooms, options.threads, "room-clients", watch),
      options_(std::move(options)),
      roomPrefix_(fmt::format("load-{}", getpid())) {}

RoomLoad::~RoomLoad() {
  clients_.clear();
  StopServer();
}

void RoomLoad::StartServer() {
  if (options_.server) {
    address_ = *options_.server;
    return;
  }
  server::RoomServerConfig config;
  config.bindAddress = "127.0.0.1";
  config.port = 0;
  config.maxClients = clients();
  config.rooms.regions = {options_.region};
  config.statusIntervalSeconds = 0;
  try {
    server_ = std::make_unique<server::RoomServer>(config);
  } catch (const server::RoomServerError& e) {
    throw LoadError(fmt::format("The room server for the run could not start: {}", e.what()));
  }
  address_ = {"127.0.0.1", server_->port()};
  serverThread_ = std::thread([this] {
    if (watch()) watch()->Enlist("room-server");
    server_->Run();
  });
}

void RoomLoad::StopServer() {
  if (!server_) return;
  server_->Stop();
  if (serverThread_.joinable()) serverThread_.join();
  server_.reset();
}

bool RoomLoad::Pump(std::span<const std::unique_ptr<RoomClient>> clients, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // A refusal will not change its mind: no point waiting out the time.
    if (std::chrono::steady_clock::now() > end ||
        std::any_of(clients.begin(), clients.end(), [](const auto& c) { return !c->failure().empty(); }))
      return false;
    for (const auto& c : clients) c->Service();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void RoomLoad::Fail(const std::string& what, std::span<const std::unique_ptr<RoomClient>> clients,
                    const std::function<bool(const RoomClient&)>& ok) {
  const auto failed = std::count_if(clients.begin(), clients.end(), [&](const auto& c) { return !ok(*c); });
  auto heard = std::find_if(clients.begin(), clients.end(), [](const auto& c) { return !c->failure().empty(); });
  const RoomClient* first = heard == clients.end() ? nullptr : heard->get();
  if (first)
    throw LoadError(fmt::format("{} of {} clients had not {} when client {} heard: \"{}\"", failed, clients.size(),
                                what, first->index(), first->failure()));
  throw LoadError(fmt::format("{} of {} clients had not {} after {} s; they heard nothing from the server.", failed,
                              clients.size(), what,
                              std::chrono::duration_cast<std::chrono::seconds>(kStepTimeout).count()));
}

void RoomLoad::Prepare() {
  StartServer();
  clients_.reserve(clients());
  for (size_t room = 0; room < rooms(); ++room)
    for (int member = 0; member < kRoomSize; ++member) {
      size_t index = clients_.size();
      clients_.push_back(
          std::make_unique<RoomClient>(index, member, address_, options_.link, TallyOfRoom(room), window(), clock()));
      Drive(*clients_.back(), room, index);
    }

  auto connected = [](const RoomClient& c) { return c.service().state() == net::ClientState::ConnectedToMaster; };
  for (size_t from = 0; from < clients_.size(); from += kConnectBatch) {
    std::span<const std::unique_ptr<RoomClient>> batch(clients_.data() + from,
                                                       std::min(kConnectBatch, clients_.size() - from));
    for (const auto& c : batch)
      if (!c->service().Connect(kGameVersion, options_.region))
        throw LoadError(
            fmt::format("Client {} could not start connecting to {}:{}.", c->index(), address_.host, address_.port));
    // Everything connected so far keeps being serviced, or the server would time it out.
    std::span<const std::unique_ptr<RoomClient>> upTo(clients_.data(), from + batch.size());
    auto all = [&] { return std::all_of(batch.begin(), batch.end(), [&](const auto& c) { return connected(*c); }); };
    if (!Pump(upTo, all, kStepTimeout)) Fail("connected", batch, connected);
  }

  auto roomName = [&](size_t room) { return fmt::format("{}-{}", roomPrefix_, room); };
  net::RoomOptions options;
  options.maxPlayers = kRoomSize;
  options.isVisible = false;  // nobody browsing the lobby needs to hear of them
  for (size_t room = 0; room < rooms(); ++room)
    clients_[room * kRoomSize]->service().CreateRoom(roomName(room), options);
  auto creatorsIn = [&] {
    for (size_t room = 0; room < rooms(); ++room)
      if (!clients_[room * kRoomSize]->service().InRoom()) return false;
    return true;
  };
  if (!Pump(clients_, creatorsIn, kStepTimeout))
    Fail("created their rooms", clients_, [](const RoomClient& c) { return c.member() != 0 || c.service().InRoom(); });

  for (const auto& c : clients_)
    if (c->member() != 0) c->service().JoinRoom(roomName(c->index() / kRoomSize));
  auto allIn = [&] {
    return std::all_of(clients_.begin(), clients_.end(), [](const auto& c) { return InFullRoom(*c); });
  };
  if (!Pump(clients_, allIn, kStepTimeout)) Fail("joined their rooms", clients_, InFullRoom);
}

void RoomLoad::Conclude(LoadResult& result) {
  result.transport = "room server";
  result.server = server_ ? fmt::format("in-process {}:{}", address_.host, address_.port)
                          : fmt::format("{}:{}", address_.host, address_.port);
  result.sendBytes = RoomClient::SendBytes();
  result.relayBytes = RoomClient::RelayBytes();
  result.clientsLeft = static_cast<size_t>(
      std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !InFullRoom(*c); }));
  if (server_) {
    server::RoomServerStats s = server_->stats();
    result.serverCounts = ServerCounts{
        s.messagesIn, s.messagesOut, s.throttled, s.malformed, s.cutOffFlooding + s.cutOffSlow + s.cutOffSilent,
        s.timedOut};
  }
  clients_.clear();  // goodbyes first, so that the server sees them leave rather than vanish
  StopServer();
}

}  // namespace bl::load
