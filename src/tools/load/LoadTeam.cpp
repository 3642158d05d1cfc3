/*
 * Spreads a run over several processes. LoadTeam, in the parent, starts the children, each tied to
 * it by a socket pair; TeamLink is the child's end. The talk has a fixed order: each child reports
 * Ready, the parent awaits them all and sends every one the same plan, and each child answers with
 * its Share, which Collect decodes. In place of Ready or Share a child may send a failure, whose
 * text ends up in the parent's LoadError. Every message is a kind byte, a 64-bit size and that
 * many bytes, in the machine's own byte order, as both ends run on one machine.
 */
#include "tools/load/LoadTeam.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "tools/load/LoadError.h"

namespace bl::load {

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint8_t kReady = 1;
constexpr uint8_t kPlan = 2;
constexpr uint8_t kShare = 3;
constexpr uint8_t kFailure = 4;
constexpr uint64_t kMaxMessage = uint64_t{1} << 32;  // a billion samples, far more than any run
constexpr auto kReapTimeout = 10s;

// send may take only part of the data, so it is repeated from where it stopped. With size 0
// nothing is sent and the answer is true, which is how a message without a body gets through.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);  // a parent or child gone is an error, not SIGPIPE
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteMessage(int fd, uint8_t kind, std::span<const uint8_t> bytes) {
  uint8_t header[9];
  header[0] = kind;
  const uint64_t size = bytes.size();
  // Copied bytewise because header + 1 is not aligned for a 64-bit number. A body of 300 bytes
  // goes out as 1 + 8 + 300 = 309.
  std::memcpy(header + 1, &size, sizeof size);
  return WriteAll(fd, header, sizeof header) && WriteAll(fd, bytes.data(), bytes.size());
}

bool WriteText(int fd, uint8_t kind, const std::string& text) {
  return WriteMessage(fd, kind, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

enum class ReadOutcome { Done, Closed, TimedOut, Failed };

// The deadline holds for the whole read and not for each piece, so a sender that trickles cannot
// stretch it. Closed means that the other end is gone, also when part of the data had already
// come.
ReadOutcome ReadAll(int fd, uint8_t* out, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadOutcome::TimedOut;
    pollfd p{fd, POLLIN, 0};
    // poll takes its timeout as an int, hence the cap of 1,000,000 ms. When a capped wait runs
    // out, ready is 0 and the loop works out afresh what is left.
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1'000'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ReadOutcome::Failed;
    if (ready == 0) continue;
    ssize_t n = read(fd, out, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A peer that goes away with unread data in its socket shows up as a reset and not as an end
    // of file; both count as closed.
    if (n < 0) return errno == ECONNRESET ? ReadOutcome::Closed : ReadOutcome::Failed;
    if (n == 0) return ReadOutcome::Closed;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return ReadOutcome::Done;
}

struct Message {
  ReadOutcome outcome = ReadOutcome::Failed;
  uint8_t kind = 0;
  std::vector<uint8_t> bytes;
};

// kind and bytes mean something only when outcome is Done. One deadline covers header and body
// together.
Message ReadMessage(int fd, Clock::time_point deadline) {
  Message m;
  uint8_t header[9];
  m.outcome = ReadAll(fd, header, sizeof header, deadline);
  if (m.outcome != ReadOutcome::Done) return m;
  m.kind = header[0];
  uint64_t size = 0;
  std::memcpy(&size, header + 1, sizeof size);
  // Checked before the resize, so that a garbled header does not ask for an absurd amount of
  // memory.
  if (size > kMaxMessage) {
    m.outcome = ReadOutcome::Failed;
    return m;
  }
  m.bytes.resize(size);
  m.outcome = ReadAll(fd, m.bytes.data(), m.bytes.size(), deadline);
  return m;
}

std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// 127 is the status a child of LoadTeam exits with when it cannot get as far as running its
// program.
std::string ExitText(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 127 ? "could not be started (status 127)"
                                      : fmt::format("exited with status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return fmt::format("was killed by signal {} ({})", WTERMSIG(status), strsignal(WTERMSIG(status)));
  return fmt::format("ended with wait status {}", status);
}

// Its exit status once it has ended, waiting up to the timeout; nothing when it still runs.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the process still runs, hence the short sleeps between tries. The
    // check comes before the deadline test, so a timeout of 0 still looks once. Once a status has
    // been returned the PID is free for reuse, so callers must not wait for it or signal it again.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

std::string Seconds(std::chrono::milliseconds timeout) {
  return fmt::format("{:g} s", static_cast<double>(timeout.count()) / 1000);
}
}  // namespace

LoadTeam::LoadTeam(const std::string& program, const std::vector<std::vector<std::string>>& arguments) {
  // Taken before the fork, for the child to compare with its own parent.
  const pid_t parent = getpid();
  for (const std::vector<std::string>& args : arguments) {
    int pair[2];
    // Close-on-exec keeps the sockets of earlier children out of later ones. A stray copy of the
    // parent's end would keep a child from noticing that the parent has gone.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw LoadError(fmt::format("A load process needs a socket to its parent: {}.", std::strerror(errno)));
    // Everything the child needs is made before fork: after it, only what is safe in a signal handler.
    std::vector<char*> argv;
    // execv wants pointers to non-const char but does not write through them. They point into
    // program and args, which outlive the exec.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
      close(pair[0]);
      close(pair[1]);
      throw LoadError(fmt::format("A load process could not be started: {}.", std::strerror(errno)));
    }
    if (pid == 0) {
      // dup2 leaves the copy open across exec; the same descriptor keeps its close-on-exec flag.
      if (pair[1] == kTeamFd ? fcntl(kTeamFd, F_SETFD, 0) != 0 : dup2(pair[1], kTeamFd) < 0) _exit(127);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // a parent that dies takes its load processes along
      // If the parent died before prctl took effect, no signal will come; the changed parent PID
      // gives it away.
      if (getppid() != parent) _exit(127);
      execv(program.c_str(), argv.data());
      // Reached only when execv failed. _exit skips the exit handlers and stream buffers that were
      // copied from the parent.
      _exit(127);
    }
    // While the parent held a copy of the child's end, the child's death would not show as an end
    // of file.
    close(pair[1]);
    children_.push_back({pid, pair[0]});
  }
}

// A child that has already ended is only collected; one still running is killed first. PIDs of -1
// mark children collected earlier, and skipping them is vital: kill with -1 signals every process
// the user may signal.
LoadTeam::~LoadTeam() {
  for (Child& c : children_) {
    close(c.fd);
    if (c.pid > 0 && !Reap(c.pid, 0ms)) {
      kill(c.pid, SIGKILL);
      Reap(c.pid, kReapTimeout);
    }
  }
}

// Always throws; the cases in Await count on that and have no break. The parent counts as process
// 1, so with three children the one at index 0 is called 2 of 4.
void LoadTeam::Failed(size_t child, const std::string& why) {
  throw LoadError(fmt::format("Load process {} of {} (PID {}) failed: {}", child + 2, children_.size() + 1,
                              children_[child].pid, why));
}

// Takes one message of the given kind from every child, in whatever order they come, and files
// each under its child's index. The first child to fail ends the wait for all.
std::vector<std::vector<uint8_t>> LoadTeam::Await(uint8_t kind, const char* what, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::vector<uint8_t>> out(children_.size());
  std::vector<bool> done(children_.size(), false);
  for (size_t left = children_.size(); left > 0;) {
    std::vector<pollfd> fds;
    std::vector<size_t> who;
    // Children that are done are left out: one that has sent its share and exited would otherwise
    // be read again and taken for a failure. who leads from a poll slot back to the child: with
    // child 0 done, slot 0 is child 1.
    for (size_t i = 0; i < children_.size(); ++i)
      if (!done[i]) {
        fds.push_back({children_[i].fd, POLLIN, 0});
        who.push_back(i);
      }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Several children may be late; the first of them is named.
    if (wait <= 0) Failed(who.front(), fmt::format("it was not {} within {}.", what, Seconds(timeout)));
    int ready = poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait, 1'000'000)));
    if (ready < 0 && errno != EINTR)
      throw LoadError(fmt::format("Waiting for the load processes failed: {}.", std::strerror(errno)));
    for (size_t f = 0; ready > 0 && f < fds.size(); ++f) {
      // Any event counts, not just POLLIN: a hang-up is reported unasked, and reading then tells
      // that the child is gone.
      if (!fds[f].revents) continue;
      const size_t i = who[f];
      // Reads the message to its end before turning to the next child; what others send meanwhile
      // waits in their sockets.
      Message m = ReadMessage(children_[i].fd, deadline);
      switch (m.outcome) {
        case ReadOutcome::Done:
          break;
        case ReadOutcome::Closed: {
          // The socket closes shortly before the process can be collected, so wait for its status:
          // it tells a crash from an exit. The -1 then keeps the destructor off that PID.
          std::optional<int> status = Reap(children_[i].pid, kReapTimeout);
          if (status) children_[i].pid = -1;
          Failed(i, fmt::format("it {} before it was {}.", status ? ExitText(*status) : "closed its socket", what));
        }
        case ReadOutcome::TimedOut:
          Failed(i, fmt::format("it was not {} within {}.", what, Seconds(timeout)));
        case ReadOutcome::Failed:
          Failed(i, "what it sent could not be read.");
      }
      // Tested before the kind that is due, since a failure may come in place of any message.
      if (m.kind == kFailure) Failed(i, Text(m.bytes));
      if (m.kind != kind) Failed(i, fmt::format("it sent a message of kind {} where {} was due.", m.kind, kind));
      out[i] = std::move(m.bytes);
      done[i] = true;
      --left;
    }
  }
  return out;
}

void LoadTeam::AwaitReady(std::chrono::milliseconds timeout) { Await(kReady, "in its rooms", timeout); }

// The times are microseconds on the run's clock, so they mean the same in a child only when its
// LoadClock has the parent's origin.
void LoadTeam::Start(const RunPlan& plan) {
  const std::string text = nlohmann::json{
      {"startUs", plan.startUs},
      {"periodUs", plan.periodUs},
      {"fromUs", plan.measured.fromUs},
      {"untilUs", plan.measured.untilUs},
      {"drainUntilUs",
       plan.drainUntilUs}}.dump();
  for (size_t i = 0; i < children_.size(); ++i)
    if (!WriteText(children_[i].fd, kPlan, text)) Failed(i, "it went away before it had its plan.");
}

// The shares come back in the order of the children, whichever finished first.
std::vector<LoadShare> LoadTeam::Collect(std::chrono::milliseconds timeout) {
  std::vector<std::vector<uint8_t>> bytes = Await(kShare, "finished", timeout);
  std::vector<LoadShare> shares;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string error;
    std::optional<LoadShare> share = DecodeShare(bytes[i], error);
    if (!share) Failed(i, fmt::format("its figures could not be read: {}.", error));
    shares.push_back(std::move(*share));
  }
  // With its share delivered a child should end by itself. One that does not within the timeout
  // keeps its PID and is killed by the destructor; its figures count all the same.
  for (Child& c : children_)
    if (Reap(c.pid, kReapTimeout)) c.pid = -1;
  return shares;
}

void TeamLink::Ready() {
  if (!WriteMessage(fd_, kReady, {})) throw LoadError("The load process that started this one went away.");
}

RunPlan TeamLink::AwaitPlan(std::chrono::milliseconds timeout) {
  Message m = ReadMessage(fd_, Clock::now() + timeout);
  if (m.outcome == ReadOutcome::TimedOut)
    throw LoadError(fmt::format("The load process that started this one sent no plan within {}.", Seconds(timeout)));
  if (m.outcome != ReadOutcome::Done) throw LoadError("The load process that started this one went away.");
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, tested
  // below.
  nlohmann::json j = nlohmann::json::parse(m.bytes.begin(), m.bytes.end(), nullptr, false);
  try {
    // Thrown only to reach the handler below, so that a wrong kind, broken JSON, a missing key and
    // a wrong type all give the same LoadError.
    if (m.kind != kPlan || j.is_discarded()) throw std::invalid_argument("no plan");
    RunPlan plan;
    plan.startUs = j.at("startUs").get<int64_t>();
    plan.periodUs = j.at("periodUs").get<double>();
    plan.measured.fromUs = j.at("fromUs").get<int64_t>();
    plan.measured.untilUs = j.at("untilUs").get<int64_t>();
    plan.drainUntilUs = j.at("drainUntilUs").get<int64_t>();
    return plan;
  } catch (const std::exception&) {
    throw LoadError("The load process that started this one sent no plan that could be read.");
  }
}

void TeamLink::Share(const LoadResult& result, const LatencyStats& latency, const std::vector<ThreadUsage>& usage) {
  if (!WriteMessage(fd_, kShare, EncodeShare(result, latency, usage)))
    throw LoadError("The load process that started this one went away before it had the figures.");
}

void TeamLink::Fail(const std::string& why) { WriteText(fd_, kFailure, why); }  // if it is still there

// Layout: a 32-bit length, the counts as JSON of that length, then the samples as raw 32-bit
// numbers. 500 bytes of JSON and 1000 samples make 4 + 500 + 4000 = 4504 bytes. The percentiles
// are not sent, as DecodeShare takes them again from the samples. A count added here has to be
// added there and in AddShares too.
std::vector<uint8_t> EncodeShare(const LoadResult& r, const LatencyStats& latency,
                                 const std::vector<ThreadUsage>& usage) {
  nlohmann::json threads = nlohmann::json::array();
  for (const ThreadUsage& u : usage)
    threads.push_back({{"name", u.name}, {"onCpu", u.onCpu}, {"waitingForCpu", u.waitingForCpu}});
  const std::string counts = nlohmann::json{
      {"clients", r.clients},
      {"rooms", r.rooms},
      {"roomsOffered", r.roomsOffered},
      {"clientsRefused", r.clientsRefused},
      {"refusal", r.refusal},
      {"threads", r.threads},
      {"processes", r.processes},
      {"targetPerSecond", r.targetPerSecond},
      {"sent", r.sent},
      {"delivered", r.delivered},
      {"expected", r.expected},
      {"outOfOrder", r.outOfOrder},
      {"unreadable", r.unreadable},
      {"clientsLeft", r.clientsLeft},
      {"threadUsage", threads},
      {"samples",
       latency.count()}}.dump();
  const std::span<const uint32_t> samples = latency.samples();
  std::vector<uint8_t> out(4 + counts.size() + samples.size_bytes());
  const auto size = static_cast<uint32_t>(counts.size());
  std::memcpy(out.data(), &size, 4);
  std::memcpy(out.data() + 4, counts.data(), counts.size());
  // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (!samples.empty()) std::memcpy(out.data() + 4 + counts.size(), samples.data(), samples.size_bytes());
  return out;
}

// Gives nothing when the bytes do not fit the layout of EncodeShare, and then error holds a clause
// without a full stop, which Collect puts into its own sentence.
std::optional<LoadShare> DecodeShare(std::span<const uint8_t> bytes, std::string& error) {
  uint32_t size = 0;
  if (bytes.size() >= 4) std::memcpy(&size, bytes.data(), 4);
  // The test for fewer than 4 bytes comes first, as the unsigned subtraction after it would wrap.
  if (bytes.size() < 4 || bytes.size() - 4 < size) {
    error = "the counts are cut short";
    return std::nullopt;
  }
  nlohmann::json j = nlohmann::json::parse(bytes.begin() + 4, bytes.begin() + 4 + size, nullptr, false);
  const std::span<const uint8_t> rest = bytes.subspan(4 + size);
  LoadShare share;
  LoadResult& r = share.result;
  try {
    if (j.is_discarded()) throw std::invalid_argument("");
    j.at("clients").get_to(r.clients);
    j.at("rooms").get_to(r.rooms);
    j.at("roomsOffered").get_to(r.roomsOffered);
    j.at("clientsRefused").get_to(r.clientsRefused);
    j.at("refusal").get_to(r.refusal);
    j.at("threads").get_to(r.threads);
    j.at("processes").get_to(r.processes);
    j.at("targetPerSecond").get_to(r.targetPerSecond);
    j.at("sent").get_to(r.sent);
    j.at("delivered").get_to(r.delivered);
    j.at("expected").get_to(r.expected);
    j.at("outOfOrder").get_to(r.outOfOrder);
    j.at("unreadable").get_to(r.unreadable);
    j.at("clientsLeft").get_to(r.clientsLeft);
    // A loop over a JSON null or object would run without complaint, so the type is tested first.
    if (!j.at("threadUsage").is_array()) throw std::invalid_argument("");
    for (const nlohmann::json& t : j.at("threadUsage"))
      share.threadUsage.push_back(
          {t.at("name").get<std::string>(), t.at("onCpu").get<double>(), t.at("waitingForCpu").get<double>()});
    r.samples = j.at("samples").get<size_t>();
  } catch (const std::exception&) {
    error = "the counts are not the JSON object of a load process";
    return std::nullopt;
  }
  // Missing and surplus bytes both fail: 1000 samples need 4000 bytes.
  if (rest.size() != r.samples * sizeof(uint32_t)) {
    error = fmt::format("{} samples were announced and {} bytes of them came", r.samples, rest.size());
    return std::nullopt;
  }
  // The samples start wherever the JSON happens to end, which need not be aligned for a uint32_t,
  // so they are copied out and not read in place.
  std::vector<uint32_t> samples(r.samples);
  if (!rest.empty()) std::memcpy(samples.data(), rest.data(), rest.size());
  share.latency.Merge(samples);
  SetLatency(r, share.latency);
  return share;
}

}  // namespace bl::load
