/*
 * Runs the load against a room server, either in this process or elsewhere. Serve settles the
 * address, MakeClients builds the clients for it, and Admit takes their rooms in by waves:
 * connect, create, join, then hand the clients over to be driven. Prepare admits the rooms before
 * the run starts and ends on a refusal, while Ramp begins the plan first, then admits and launches
 * one thread's rooms at a time and leaves refused rooms out. Conclude gathers the counts, then
 * drops the clients before the server.
 */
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
// Rooms set up at once: a client waits in the lobby until it has its room's ticket and then
// leaves it for the room's worker, so a wave's clients are all a lobby holds of this process's.
constexpr size_t kWaveRooms = 125;
// Applies to each wait by itself, not to a whole wave: every batch of connections, the creating
// and the joining get this long. Fail quotes it too.
constexpr auto kStepTimeout = 30s;

// Being in a room is not enough: this holds once the client also sees all the other members there.
bool InFullRoom(const RoomClient& c) {
  return c.service().InRoom() && c.service().members().size() == static_cast<size_t>(kRoomSize);
}
}  // namespace

RoomLoad::RoomLoad(const LoadClock& clock, RoomLoadOptions options, ThreadWatch* watch)
    : LoadRun(clock, options.rooms, options.threads, "room-clients", watch),
      options_(std::move(options)),
      roomPrefix_(fmt::format("load-{}", getpid())) {}

RoomLoad::~RoomLoad() {
  // The clients go while the server still runs. After Conclude both steps find nothing left to do;
  // they matter for a run that ended early.
  clients_.clear();
  StopServer();
}

const net::ServerAddress& RoomLoad::Serve() {
  // Callers may ask for the address before Prepare or Ramp asks again; later calls get the first
  // answer and start no second server.
  if (served_) return address_;
  served_ = true;
  if (options_.server) {
    address_ = *options_.server;
    return address_;
  }
  server::RoomServerConfig config;
  config.bindAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port, so runs side by side do not collide; the real one is
  // read back from the server below.
  config.port = 0;
  config.maxClients = options_.serverClients ? options_.serverClients : clients();
  config.rooms.regions = {options_.region};
  config.statusIntervalSeconds = 0;
  config.load.busyShare = options_.busyShare;
  config.datagrams.requestsPerSecond = config.datagrams.requestBurst = options_.connectRate;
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
  return address_;
}

void RoomLoad::StopServer() {
  if (!server_) return;
  // The order matters: Stop lets Run return, the join waits for that, and only then may the server
  // be destroyed, since its thread still uses it until Run is over.
  server_->Stop();
  if (serverThread_.joinable()) serverThread_.join();
  server_.reset();
}

bool RoomLoad::Pump(std::span<RoomClient* const> clients, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout, bool refusalsCount) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock and the refusals, so a step that is already complete
  // succeeds at once. A false result can mean a timeout or, without refusalsCount, a refusal; Fail
  // tells the two apart by what the clients heard.
  while (!done()) {
    // A refusal will not change its mind: no point waiting out the time.
    if (std::chrono::steady_clock::now() > end ||
        (!refusalsCount &&
         std::any_of(clients.begin(), clients.end(), [](const auto* c) { return !c->failure().empty(); })))
      return false;
    for (RoomClient* c : clients) c->Service();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void RoomLoad::Fail(const std::string& what, std::span<RoomClient* const> clients,
                    const std::function<bool(const RoomClient&)>& ok) {
  // The count covers the clients that miss the goal, whatever they heard, while the quoted reason
  // comes from the first client in the list that heard one.
  const auto failed = std::count_if(clients.begin(), clients.end(), [&](const auto* c) { return !ok(*c); });
  auto heard = std::find_if(clients.begin(), clients.end(), [](const auto* c) { return !c->failure().empty(); });
  const RoomClient* first = heard == clients.end() ? nullptr : *heard;
  if (first)
    throw LoadError(fmt::format("{} of {} clients had not {} when client {} heard: \"{}\"", failed, clients.size(),
                                what, first->index(), first->failure()));
  throw LoadError(fmt::format("{} of {} clients had not {} after {} s; they heard nothing from the server.", failed,
                              clients.size(), what,
                              std::chrono::duration_cast<std::chrono::seconds>(kStepTimeout).count()));
}

void RoomLoad::MakeClients() {
  clients_.reserve(clients());
  driven_.assign(clients(), false);
  // The order fixes the numbering the rest relies on: client = room * kRoomSize + member. With
  // rooms of four, member 1 of room 2 is client 9. Member 0 is the one that creates the room.
  for (size_t room = 0; room < rooms(); ++room)
    for (int member = 0; member < kRoomSize; ++member)
      clients_.push_back(std::make_unique<RoomClient>(clients_.size(), member, address_, options_.link,
                                                      TallyOfRoom(room), window(), clock()));
}

void RoomLoad::Prepare() {
  // Must come before MakeClients, which hands the address to each client as it is made.
  Serve();
  MakeClients();
  std::vector<size_t> all(rooms());
  for (size_t room = 0; room < rooms(); ++room) all[room] = room;
  Admit(all, false);
}

RunPlan RoomLoad::Ramp(const RunPlan& asked, double seconds) {
  Serve();
  MakeClients();
  // Thousands of clients take a while to make: the plan's times count from when they are made.
  RunPlan plan = asked;
  // All four times move by the same amount, so the lengths of the phases stay as asked. With a
  // start at 100 us and the clock at 400 us, each is moved on by 300 us; a start still ahead is
  // left alone.
  if (const int64_t late = clock().NowUs() - plan.startUs; late > 0)
    for (int64_t* us : {&plan.startUs, &plan.measured.fromUs, &plan.measured.untilUs, &plan.drainUntilUs}) *us += late;
  Begin(plan);
  const auto begun = std::chrono::steady_clock::now();
  // With 8 s and 4 threads the shares are due at 0, 2, 4 and 6 s. Due times count from the common
  // beginning, so a share that took too long delays the next one but does not shift the whole
  // schedule.
  const auto step = std::chrono::duration<double>(seconds / threads());
  for (int t = 0; t < threads(); ++t) {
    std::this_thread::sleep_until(begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(step * t));
    std::vector<size_t> share;  // the rooms of thread t, as TallyOfRoom deals them
    // With 2 threads and 5 rooms, thread 0 gets rooms 0, 2 and 4 and thread 1 gets rooms 1 and 3.
    for (size_t room = static_cast<size_t>(t); room < rooms(); room += static_cast<size_t>(threads()))
      share.push_back(room);
    Admit(share, true);
    // A share that is in before the plan's start waits for it; a later one starts from now, not
    // from a moment already past.
    Launch(static_cast<size_t>(t), std::max(plan.startUs, clock().NowUs()));
  }
  // Measured, not taken from `seconds`: it runs until the last share is admitted and launched,
  // which may be sooner or later than asked.
  ramp_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  rampIntoWindow_ = clock().NowUs() > plan.measured.fromUs;
  return plan;
}

void RoomLoad::Admit(const std::vector<size_t>& rooms, bool refusalsCount) {
  // Starts empty on each call, so a later share of a ramp does not service the clients of shares
  // launched before it.
  std::vector<RoomClient*> earlier;
  for (size_t from = 0; from < rooms.size(); from += kWaveRooms) {
    // The last wave takes what is left: 300 rooms make waves of 125, 125 and 50.
    const std::vector<size_t> wave(rooms.begin() + static_cast<ptrdiff_t>(from),
                                   rooms.begin() + static_cast<ptrdiff_t>(std::min(rooms.size(), from + kWaveRooms)));
    AdmitWave(wave, earlier, refusalsCount);
  }
}

void RoomLoad::AdmitWave(const std::vector<size_t>& rooms, std::vector<RoomClient*>& earlier, bool refusalsCount) {
  // The earlier waves' clients keep being serviced, or the server would time them out.
  std::vector<RoomClient*> clients = earlier;
  for (size_t room : rooms)
    for (int member = 0; member < kRoomSize; ++member) clients.push_back(clients_[room * kRoomSize + member].get());
  auto refused = [](const RoomClient& c) { return !c.failure().empty(); };

  auto connected = [](const RoomClient& c) { return c.service().state() == net::ClientState::ConnectedToMaster; };
  // New clients stand behind the earlier ones, so the first batch begins at earlier.size(). A full
  // wave of 125 rooms of four is 500 clients, or two batches.
  for (size_t from = earlier.size(); from < clients.size(); from += kConnectBatch) {
    std::span<RoomClient* const> batch(clients.data() + from, std::min(kConnectBatch, clients.size() - from));
    for (RoomClient* c : batch)
      if (!c->service().Connect(kGameVersion, options_.region))
        throw LoadError(
            fmt::format("Client {} could not start connecting to {}:{}.", c->index(), address_.host, address_.port));
    // Everything connected so far keeps being serviced, or the server would time it out.
    std::span<RoomClient* const> upTo(clients.data(), from + batch.size());
    auto all = [&] {
      return std::all_of(batch.begin(), batch.end(), [&](const auto* c) { return connected(*c) || refused(*c); });
    };
    // The second test is needed because Pump looks at the condition first: a batch whose last
    // answer is a refusal counts as answered and returns true. When refusals end the run, everyone
    // must really be connected.
    if (!Pump(upTo, all, kStepTimeout, refusalsCount) ||
        (!refusalsCount && !std::all_of(batch.begin(), batch.end(), [&](const auto* c) { return connected(*c); })))
      Fail("connected", batch, connected);
  }

  // A room with a refused member stays out; so do its other members.
  auto whole = [&](size_t room, const std::function<bool(const RoomClient&)>& ok) {
    for (int member = 0; member < kRoomSize; ++member)
      if (!ok(*clients_[room * kRoomSize + member])) return false;
    return true;
  };
  std::vector<size_t> in;
  for (size_t room : rooms)
    if (whole(room, connected)) in.push_back(room);

  auto roomName = [&](size_t room) { return fmt::format("{}-{}", roomPrefix_, room); };
  net::RoomOptions options;
  options.maxPlayers = kRoomSize;
  options.isVisible = false;  // nobody browsing the lobby needs to hear of them
  // Only member 0 creates. The others join in a later step, once the creators have been answered,
  // so that the room exists when they ask for it.
  for (size_t room : in) clients_[room * kRoomSize]->service().CreateRoom(roomName(room), options);
  auto creatorsAnswered = [&] {
    return std::all_of(in.begin(), in.end(), [&](size_t room) {
      const RoomClient& creator = *clients_[room * kRoomSize];
      return creator.service().InRoom() || refused(creator);
    });
  };
  if (!Pump(clients, creatorsAnswered, kStepTimeout, refusalsCount) ||
      (!refusalsCount &&
       !std::all_of(in.begin(), in.end(), [&](size_t room) { return clients_[room * kRoomSize]->service().InRoom(); })))
    Fail("created their rooms", clients, [](const RoomClient& c) { return c.member() != 0 || c.service().InRoom(); });
  // A room whose creator was refused is dropped, so nobody tries to join it.
  std::erase_if(in, [&](size_t room) { return !clients_[room * kRoomSize]->service().InRoom(); });

  for (size_t room : in)
    for (int member = 1; member < kRoomSize; ++member)
      clients_[room * kRoomSize + member]->service().JoinRoom(roomName(room));
  auto joinersAnswered = [&] {
    return std::all_of(in.begin(), in.end(), [&](size_t room) {
      return whole(room, [&](const RoomClient& c) { return InFullRoom(c) || refused(c); });
    });
  };
  if (!Pump(clients, joinersAnswered, kStepTimeout, refusalsCount) ||
      (!refusalsCount && !std::all_of(in.begin(), in.end(), [&](size_t room) { return whole(room, InFullRoom); })))
    Fail("joined their rooms", clients, InFullRoom);

  // Goes over the whole wave and not just the rooms still in the running, so that clients of rooms
  // dropped at an earlier step are counted and disconnected as well.
  for (size_t room : rooms) {
    const bool ok = whole(room, InFullRoom);
    for (int member = 0; member < kRoomSize; ++member) {
      RoomClient& c = *clients_[room * kRoomSize + member];
      if (ok) {
        driven_[c.index()] = true;
        Drive(c, room, c.index());
        earlier.push_back(&c);
        continue;
      }
      // Only clients that heard a refusal themselves are counted, not their roommates who must
      // leave with them. The first reason is kept for the result.
      if (!c.failure().empty()) {
        ++clientsRefused_;
        if (refusal_.empty()) refusal_ = c.failure();
      }
      if (c.service().state() != net::ClientState::Disconnected) c.service().Disconnect();  // it sends nothing
    }
  }
}

void RoomLoad::Conclude(LoadResult& result) {
  result.transport = "room server";
  result.server = server_ ? fmt::format("in-process {}:{}", address_.host, address_.port)
                          : fmt::format("{}:{}", address_.host, address_.port);
  result.sendBytes = RoomClient::SendBytes();
  result.relayBytes = RoomClient::RelayBytes();
  result.ramp = ramp_;
  result.rampIntoWindow = rampIntoWindow_;
  result.warmup -= ramp_;  // the plan's lead counted the ramp too
  result.clientsRefused = clientsRefused_;
  result.refusal = refusal_;
  // Has to be read before the clients are cleared. Clients that were not admitted are left out, as
  // they are in the refused figures or were sent away on purpose.
  for (const auto& c : clients_) result.clientsLeft += driven_[c->index()] && !InFullRoom(*c);
  if (server_) {
    // The figures are copied while the server exists; StopServer below destroys it. The three
    // kinds of cut-off are added into one count.
    server::RoomServerStats s = server_->stats();
    result.serverCounts = ServerCounts{
        s.messagesIn, s.messagesOut, s.throttled, s.malformed, s.cutOffFlooding + s.cutOffSlow + s.cutOffSilent,
        s.timedOut,   s.refusedBusy};
  }
  clients_.clear();  // goodbyes first, so that the server sees them leave rather than vanish
  StopServer();
}

}  // namespace bl::load
