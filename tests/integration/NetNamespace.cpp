/*
 * Builds a network namespace joined to the caller's by a veth pair, and makes it lose packets, by
 * running the ip and nft tools. Make holds a machine-wide lock while it clears leftovers, picks a
 * free /30 and sets up links, addresses and an nftables table; the object it returns owns these
 * until its destructor deletes them. The fault methods all go through SetDropRule, which rewrites
 * the table's two chains, and Dropped reads the counter those rules feed.
 */
#include "integration/NetNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace bl::test {
namespace {

// Names carry the pid of the test process that made them, so leftovers of a crashed run are
// known by their dead owner.
const std::regex kOurNamespace(R"(^bl(\d+)n(\d+)$)");
// Matches a line of `ip -o link show` such as "12: bl345o0@if3: ...": the first group is the
// link's name (bl345o0), the second the pid of its maker (345).
const std::regex kOurLink(R"(^\d+: (bl(\d+)o\d+)[@:])");
constexpr const char* kTable = "breachline_faults";
constexpr int kSubnets = 1 << 14;  // the /30s of 10.213.0.0/16

void MustRun(const std::vector<std::string>& argv) {
  CommandResult r = RunCommand(argv);
  if (!r.ok()) throw NetNamespaceError(CommandLine(argv) + " failed: " + r.output);
}

// Signal 0 delivers nothing and only tests that the pid exists. Any error but ESRCH, such as EPERM
// for another user's process, still means a living owner.
bool Alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// Test processes on this machine make namespaces at the same time (ctest -j, several
// checkouts): one at a time picks a free subnet and takes it.
class MachineLock {
 public:
  // flock waits until the holder is done. The lock belongs to the open file, so O_CLOEXEC matters:
  // a program started meanwhile would otherwise inherit the descriptor and keep the lock.
  MachineLock() : fd_(open("/tmp/breachline-netns.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw NetNamespaceError("The lock of the test namespaces could not be taken.");
  }
  ~MachineLock() { close(fd_); }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

// What dead test processes left behind: their namespaces and their ends of the pairs.
void RemoveLeftovers(const std::string& ourNext) {
  std::istringstream namespaces(RunCommand({"ip", "netns", "list"}).output);
  for (std::string line; std::getline(namespaces, line);) {
    const std::string name = line.substr(0, line.find(' '));
    std::smatch m;
    // ourNext goes although its pid is alive, because that pid is ours: a dead process that once
    // had the same pid may have left a namespace of that name, and adding it again would fail.
    if (std::regex_match(name, m, kOurNamespace) && (name == ourNext || !Alive(std::stol(m[1]))))
      RunCommand({"ip", "netns", "del", name});
  }
  std::istringstream links(RunCommand({"ip", "-o", "link", "show"}).output);
  for (std::string line; std::getline(links, line);) {
    std::smatch m;
    if (std::regex_search(line, m, kOurLink) && !Alive(std::stol(m[2]))) RunCommand({"ip", "link", "del", m[1]});
  }
}

std::string FreeSubnet() {
  std::set<int> used;
  const std::regex inUse(R"(inet 10\.213\.(\d+)\.(\d+)/)");
  const std::string addresses = RunCommand({"ip", "-o", "-4", "addr", "show"}).output;
  for (std::sregex_iterator it(addresses.begin(), addresses.end(), inUse), end; it != end; ++it)
    used.insert(std::stoi((*it)[1]) * 64 + std::stoi((*it)[2]) / 4);
  const int start = static_cast<int>(getpid()) % kSubnets;
  for (int i = 0; i < kSubnets; ++i) {
    const int subnet = (start + i) % kSubnets;
    if (!used.count(subnet)) return "10.213." + std::to_string(subnet / 64) + "." + std::to_string(subnet % 64 * 4);
  }
  throw NetNamespaceError("Every /30 of 10.213.0.0/16 is in use on this machine.");
}

std::string WithLast(const std::string& subnet, int last) {
  const size_t dot = subnet.rfind('.');
  return subnet.substr(0, dot + 1) + std::to_string(std::stoi(subnet.substr(dot + 1)) + last);
}

}  // namespace

std::unique_ptr<NetNamespace> NetNamespace::Make(std::string& whyNot) {
  if (geteuid() != 0) {
    whyNot = "Network namespaces need root; these fault tests run under CI (.ci/run runs as root).";
    return nullptr;
  }
  static std::atomic<int> made{0};
  const std::string stem = "bl" + std::to_string(getpid());
  const std::string k = std::to_string(made++);
  const std::string name = stem + "n" + k;

  // Held until Make returns, so that the chosen address is already on our link, where FreeSubnet
  // looks, before another process searches.
  MachineLock lock;
  RemoveLeftovers(name);
  CommandResult added = RunCommand({"ip", "netns", "add", name});
  if (!added.ok()) {
    whyNot = "This machine does not let the tests make a network namespace: " + added.output;
    return nullptr;
  }
  // From here on, the destructor takes down whatever was made if a step fails.
  std::unique_ptr<NetNamespace> ns(new NetNamespace(name, stem + "o" + k, stem + "i" + k, FreeSubnet()));
  MustRun({"ip", "link", "add", ns->outsideLink_, "type", "veth", "peer", "name", ns->insideLink_, "netns", name});
  MustRun({"ip", "addr", "add", ns->outsideAddress_ + "/30", "dev", ns->outsideLink_});
  MustRun({"ip", "link", "set", ns->outsideLink_, "up"});
  MustRun({"ip", "-n", name, "addr", "add", ns->insideAddress_ + "/30", "dev", ns->insideLink_});
  MustRun({"ip", "-n", name, "link", "set", ns->insideLink_, "up"});
  MustRun({"ip", "-n", name, "link", "set", "lo", "up"});
  // Both chains start empty with an accept policy, so nothing is dropped until a fault is set. The
  // counter is declared here because the drop rules refer to it by name.
  ns->Run({"nft", std::string("add table inet ") + kTable + "; add counter inet " + kTable +
                      " dropped; add chain inet " + kTable +
                      " input { type filter hook input priority 0; policy accept; }; add chain inet " + kTable +
                      " output { type filter hook output priority 0; policy accept; }"});
  return ns;
}

NetNamespace::NetNamespace(std::string name, std::string outsideLink, std::string insideLink, std::string subnet)
    : name_(std::move(name)),
      outsideLink_(std::move(outsideLink)),
      insideLink_(std::move(insideLink)),
      outsideAddress_(WithLast(subnet, 1)),
      insideAddress_(WithLast(subnet, 2)) {}

// Neither result is checked, so a half-built namespace, whose link may not exist yet, is taken
// down the same way.
NetNamespace::~NetNamespace() {
  // The pair goes with either end; deleting ours now frees the address at once, where the
  // kernel would take its time after the namespace went.
  RunCommand({"ip", "link", "del", outsideLink_});
  RunCommand({"ip", "netns", "del", name_});
}

std::unique_ptr<ChildProcess> NetNamespace::Start(const std::vector<std::string>& argv,
                                                  const std::filesystem::path& output) const {
  std::vector<std::string> inside{"ip", "netns", "exec", name_};
  inside.insert(inside.end(), argv.begin(), argv.end());
  return std::make_unique<ChildProcess>(inside, output);  // ip execs the program: the pid is its own
}

std::string NetNamespace::Run(const std::vector<std::string>& argv) const {
  std::vector<std::string> inside{"ip", "netns", "exec", name_};
  inside.insert(inside.end(), argv.begin(), argv.end());
  CommandResult r = RunCommand(inside);
  if (!r.ok()) throw NetNamespaceError(CommandLine(inside) + " failed: " + r.output);
  return r.output;
}

// setns moves only the calling thread, and sockets it already has stay in the namespace they were
// opened in. Nothing here moves the thread back, so a thread of its own suits this best.
void NetNamespace::EnterOnThisThread() const {
  const std::string path = "/run/netns/" + name_;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    throw NetNamespaceError("This thread could not enter " + path + ": " + std::strerror(error) + ".");
  }
  close(fd);
}

sockaddr_in NetNamespace::Inside(uint16_t port) const {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, insideAddress_.c_str(), &address.sin_addr);
  return address;
}

void NetNamespace::SetDropRule(const std::optional<std::string>& condition) {
  // The flush and the new rules go to nft in one call, which applies them as one transaction: no
  // packet slips through between two faults. Flushing the chains leaves the named counter alone,
  // so its count runs on across faults.
  std::string rules = std::string("flush chain inet ") + kTable + " input; flush chain inet " + kTable + " output";
  if (condition) {
    const std::string drop = " " + *condition + " counter name dropped drop";
    rules += std::string("; add rule inet ") + kTable + " input iifname " + insideLink_ + drop;
    rules += std::string("; add rule inet ") + kTable + " output oifname " + insideLink_ + drop;
  }
  Run({"nft", rules});
}

void NetNamespace::Lose(int percent) {
  if (percent < 0 || percent > 100) throw std::invalid_argument("A loss is 0 to 100 percent.");
  // The generator yields 0 to 99 for each packet, so 30 drops those that draw 0 to 29. Each
  // direction draws for itself: at 30 percent, about 0.7 * 0.7 = 49 percent of round trips
  // survive.
  SetDropRule("numgen random mod 100 < " + std::to_string(percent));
}

void NetNamespace::Partition() { SetDropRule(""); }

void NetNamespace::PartitionExcept(const std::vector<uint16_t>& outsidePorts) {
  // nft takes no empty set, so no kept port means a full partition, which also stops traffic other
  // than UDP. With ports, a packet is dropped only if neither its source nor its destination is
  // kept, so one condition serves both directions.
  if (outsidePorts.empty()) return Partition();
  std::string kept;
  for (uint16_t port : outsidePorts) kept += (kept.empty() ? "" : ", ") + std::to_string(port);
  // Coming in, the test's port is the source; going out, the destination.
  SetDropRule("meta l4proto udp th sport != { " + kept + " } th dport != { " + kept + " }");
}

void NetNamespace::Heal() { SetDropRule(std::nullopt); }

uint64_t NetNamespace::Dropped() const {
  const nlohmann::json listed = nlohmann::json::parse(Run({"nft", "-j", "list", "counter", "inet", kTable, "dropped"}));
  // The list also holds entries that are not counters, such as nft's own version information, so
  // the first one with a "counter" key is taken.
  for (const nlohmann::json& item : listed.at("nftables"))
    if (item.contains("counter")) return item["counter"].at("packets").get<uint64_t>();
  throw NetNamespaceError("nft listed no counter of dropped packets.");
}

}  // namespace bl::test
