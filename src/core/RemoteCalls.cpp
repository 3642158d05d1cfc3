/*
 * Guards the table of remote calls at two moments. At build time, constexpr checks over the rows
 * stop compilation when grouping, naming or the expected counts break. At run time,
 * VerifyRemoteCalls compares the table with the methods that component classes declare, in both
 * directions: a listed call needs a matching receiver, and a declared remote call needs a row. The
 * run-time lookups rely on the grouping proved at build time.
 */
#include "core/RemoteCalls.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetworkView.h"

namespace bl::rpc {
namespace {

// Looks for a row j of the same class as row i whose predecessor belongs to another class, which
// means the class resumes after a gap. For classes A, B, A, i = 0 and j = 2 fail. The search
// starts at i + 2 because neighbours have no gap between them. CallsOf and CallClasses depend on
// this rule.
constexpr bool RowsOfAClassAreTogether() {
  for (int i = 0; i < kCallCount; ++i)
    for (int j = i + 2; j < kCallCount; ++j)
      if (kCalls[j].cls == kCalls[i].cls && kCalls[j - 1].cls != kCalls[i].cls) return false;
  return true;
}

// Counts the places where the class changes from one row to the next, so the result is the number
// of classes only while the rows of a class are together.
constexpr int ClassCount() {
  int n = 0;
  for (int i = 0; i < kCallCount; ++i) n += (i == 0 || kCalls[i].cls != kCalls[i - 1].cls);
  return n;
}

// Within a class a name may serve as one call, one sender, and not as both a sender and a
// receiver: a sender that shared a name with a receiver would be reachable from the network.
constexpr bool NamesUniqueWithinClass() {
  for (int i = 0; i < kCallCount; ++i)
    for (int j = 0; j < kCallCount; ++j) {
      if (kCalls[i].cls != kCalls[j].cls) continue;
      // This is tested for i == j too, so a row cannot name one method as both its sender and its
      // receiver.
      if (kCalls[i].sender == kCalls[j].receiver) return false;
      if (i != j && (kCalls[i].call == kCalls[j].call || kCalls[i].sender == kCalls[j].sender)) return false;
    }
  return true;
}

// The network runs the method named like the call.
constexpr bool ReceiverIsNamedLikeTheCall() {
  for (const CallInfo& c : kCalls)
    if (c.receiver != c.call) return false;
  return true;
}

// Counts rows, which equals classes because NamesUniqueWithinClass allows a call name once per
// class.
constexpr int CountOfClassesWith(std::string_view call) {
  int n = 0;
  for (const CallInfo& c : kCalls) n += (c.call == call);
  return n;
}

// Counts a shared name at its first row and skips the later ones, so TakeDamage, found in three
// classes, adds one and not three.
constexpr int CallNamesInSeveralClasses() {
  int n = 0;
  for (int i = 0; i < kCallCount; ++i) {
    bool first = true;
    for (int j = 0; j < i; ++j) first = first && kCalls[j].call != kCalls[i].call;
    n += first && CountOfClassesWith(kCalls[i].call) > 1;
  }
  return n;
}

constexpr int CountOfTarget(RpcTarget target) {
  int n = 0;
  for (const CallInfo& c : kCalls) n += (c.target == target);
  return n;
}

// The numbers are a deliberate tripwire: adding or removing a row fails the build until the count
// here is changed as well.
static_assert(kCallCount == 129);
static_assert(RowsOfAClassAreTogether());
static_assert(ClassCount() == 20);
static_assert(NamesUniqueWithinClass());
static_assert(ReceiverIsNamedLikeTheCall());
// The four shared names are the ones asserted one by one below; a fifth would fail here even if
// each of those still held.
static_assert(CallNamesInSeveralClasses() == 4);
static_assert(CountOfClassesWith("TakeDamage") == 3);
static_assert(CountOfClassesWith("CanInteractTrueNetwork") == 2);
static_assert(CountOfClassesWith("ReduceMoraleNetwork") == 2);
// The plain hostile and the plain hostage both send the unauthorised-force count.
static_assert(CountOfClassesWith("SyncUnAuthorizedCountNetwork") == 2);
// Only the spawner addresses one member.
static_assert(CountOfTarget(RpcTarget::Member) == 1);

std::string ArgList(std::span<const ValueType> args) {
  std::string out = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += ValueTypeName(args[i]);
  }
  return out + ")";
}

// Length, order and types must all agree. The call's args() covers just the argCount slots in use,
// so unused slots of the array do not take part.
bool SameArgs(const MethodInfo& method, const CallInfo& call) {
  return std::ranges::equal(method.args, call.args());
}

// Reports at most one problem per call, testing in order that the method exists, that it is
// declared as a remote call and that its arguments fit. For a class without rows the loop does
// nothing.
void CheckReceivers(const ComponentType& type, std::span<const CallInfo> calls, std::vector<std::string>& errors) {
  for (const CallInfo& call : calls) {
    const MethodInfo* method = type.FindMethod(call.receiver);
    if (!method) {
      errors.push_back(fmt::format("{} has no receiver for the remote call \"{}\"; it must declare {}{} as a "
                                   "remote call.",
                                   type.name(), call.call, call.receiver, ArgList(call.args())));
    } else if (!method->Has(MethodKind::RemoteCall)) {
      errors.push_back(fmt::format("{}'s method {} is not declared as a remote call (it is declared as: {}), so "
                                   "the remote call \"{}\" cannot reach it.",
                                   type.name(), method->name, KindNames(method->kinds), call.call));
    } else if (!SameArgs(*method, call)) {
      errors.push_back(fmt::format("{} receives the remote call \"{}\" with {}, but the call carries {}.",
                                   type.name(), call.call, method->Signature(), ArgList(call.args())));
    }
  }
}

// A class may declare only its own listed calls as remote calls; what it inherits was
// declared, and is checked, in its base.
void CheckDeclared(const ComponentType& type, std::span<const CallInfo> calls, std::vector<std::string>& errors) {
  for (const MethodInfo& method : type.ownMethods()) {
    if (!method.Has(MethodKind::RemoteCall)) continue;
    // A matching name is enough here, since CheckReceivers already compares the arguments of
    // listed calls.
    if (std::ranges::any_of(calls, [&](const CallInfo& c) { return c.receiver == method.name; })) continue;
    if (calls.empty())
      errors.push_back(fmt::format("{} declares the remote call {}, but {} has no remote calls in the list; only "
                                   "listed calls may be reachable from the network.",
                                   type.name(), method.Signature(), type.name()));
    else
      errors.push_back(fmt::format("{} declares the remote call {}, which is not a remote call of {}; only listed "
                                   "calls may be reachable from the network.",
                                   type.name(), method.Signature(), type.name()));
  }
}

// The classes and their bases, each once: what a class inherits is reachable through it.
std::vector<const ComponentType*> WithBases(std::span<const ComponentType* const> types) {
  // A class comes before its bases, and a base shared by two classes is kept once, so its problems
  // are not reported twice.
  std::vector<const ComponentType*> all;
  for (const ComponentType* type : types)
    for (const ComponentType* t = type; t; t = t->base())
      if (std::ranges::find(all, t) == all.end()) all.push_back(t);
  return all;
}

}  // namespace

// Takes the run of rows that starts at the first match and ends at the next other class. For an
// unknown class both searches stop at the table's end, which gives an empty span.
std::span<const CallInfo> CallsOf(std::string_view cls) {
  const CallInfo* begin = std::ranges::find(kCalls, cls, &CallInfo::cls);
  const CallInfo* end = std::find_if(begin, std::end(kCalls), [&](const CallInfo& c) { return c.cls != cls; });
  return {begin, end};
}

std::vector<std::string_view> CallClasses() {
  std::vector<std::string_view> out;
  // Comparing with the last name added is enough because a class's rows are adjacent.
  for (const CallInfo& c : kCalls)
    if (out.empty() || out.back() != c.cls) out.push_back(c.cls);
  return out;
}

// Each class is held against the rows under its own name, so a base answers for its own calls and
// not for those of a derived class. An empty result means no mismatch was found among the classes
// given.
std::vector<std::string> VerifyRemoteCalls(std::span<const ComponentType* const> types) {
  std::vector<std::string> errors;
  for (const ComponentType* type : WithBases(types)) {
    const std::span<const CallInfo> calls = CallsOf(type->name());
    CheckReceivers(*type, calls, errors);
    CheckDeclared(*type, calls, errors);
  }
  return errors;
}

std::vector<std::string> VerifyRemoteCalls(const ComponentRegistry& registry) {
  const std::vector<const ComponentType*> types = registry.All();
  return VerifyRemoteCalls(types);
}

// Complements VerifyRemoteCalls, which walks the given classes and so stays silent about a table
// class that is absent from them. A class that appears just as a base of a given one counts as
// present.
std::vector<std::string_view> UncheckedCallClasses(std::span<const ComponentType* const> types) {
  const std::vector<const ComponentType*> all = WithBases(types);
  std::vector<std::string_view> out;
  for (std::string_view cls : CallClasses())
    if (std::ranges::none_of(all, [&](const ComponentType* t) { return t->name() == cls; }))
      out.push_back(cls);
  return out;
}

std::vector<std::string_view> UncheckedCallClasses(const ComponentRegistry& registry) {
  const std::vector<const ComponentType*> types = registry.All();
  return UncheckedCallClasses(types);
}

// `consequence` completes the logged sentence after "so", hence a clause without a full stop, such
// as "no member gets a character". The component is not disabled; the caller decides what to do
// with the result.
bool CheckHasView(const Component& component, std::string_view consequence) {
  if (component.gameObject().GetComponent<net::NetworkView>()) return true;
  log::Error("{} on \"{}\" has no NetworkView, so {}.", component.type().name(), component.gameObject().path(),
             consequence);
  return false;
}

}  // namespace bl::rpc
