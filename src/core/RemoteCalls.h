#pragma once
// Every remote call of the game, declared once. A call is named after its receiver: the
// network runs the method of that name on the object holding the view. Most calls follow one
// pattern: for a stem such as VoteIncrease, `VoteIncreaseRPC` sends "VoteIncreaseNetwork" to
// all clients without arguments and `VoteIncreaseNetwork` receives it; the rows that differ
// spell out their target, arguments and names.
//
// Senders go through Send/SendTo with the call's index, so a wrong argument type or a typo in a
// name fails to compile:
//
//   rpc::Send<BL_CALL(AI, ShootStateNetwork)>(view, view->viewId());
//
// At start-up VerifyRemoteCalls checks the receivers the component classes declare against
// this table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/ComponentType.h"
#include "platform/engine/Value.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkView.h"

namespace bl::rpc {

using net::RpcTarget;

struct CallInfo {
  std::string_view cls;
  std::string_view call;
  RpcTarget target = RpcTarget::All;
  uint8_t argCount = 0;
  std::array<ValueType, 2> argTypes{};
  std::string_view sender;    // the method that sends it
  std::string_view receiver;  // the method that runs on every target client

  constexpr std::span<const ValueType> args() const { return {argTypes.data(), argCount}; }
};

namespace detail {
constexpr CallInfo Row(std::string_view cls, std::string_view call, RpcTarget target,
                       std::initializer_list<ValueType> args, std::string_view sender,
                       std::string_view receiver) {
  CallInfo c{cls, call, target, static_cast<uint8_t>(args.size()), {}, sender, receiver};
  size_t i = 0;
  for (ValueType t : args) c.argTypes[i++] = t;  // more than two fails to compile
  return c;
}
}  // namespace detail

// The plain pattern: all clients, no arguments, StemRPC sends "StemNetwork".
#define BL_RPC_PLAIN(Class, Stem) \
  ::bl::rpc::detail::Row(#Class, #Stem "Network", RpcTarget::All, {}, #Stem "RPC", #Stem "Network")
// Any other row; the argument types come last.
#define BL_RPC_ROW(Class, Call, Target, Sender, Receiver, ...) \
  ::bl::rpc::detail::Row(#Class, #Call, RpcTarget::Target, {__VA_ARGS__}, #Sender, #Receiver)

namespace arg {
inline constexpr ValueType kInt = ValueType::Int;
inline constexpr ValueType kFloat = ValueType::Float;
inline constexpr ValueType kVector = ValueType::Vector3;
inline constexpr ValueType kRotation = ValueType::Rotation;
}  // namespace arg

// Grouped by class: the rows of one class are next to each other (checked at build time).
inline constexpr CallInfo kCalls[] = {
    // Mission manager.
    BL_RPC_PLAIN(GameManager, VoteIncrease),
    BL_RPC_ROW(GameManager, DeActivateHostileRPC, All, DeActivateHostile, DeActivateHostileRPC, arg::kInt),
    BL_RPC_ROW(GameManager, DeActivateHostileHostageRPC, All, DeActivateHostileHostage,
               DeActivateHostileHostageRPC, arg::kInt),
    BL_RPC_ROW(GameManager, PlaceBombNetwork, All, PlaceBombRPC, PlaceBombNetwork, arg::kInt),
    BL_RPC_ROW(GameManager, ArmTrapNetwork, All, ArmTrapRPC, ArmTrapNetwork, arg::kInt),

    // Spawning. Each member creates its own character, at the position and rotation sent.
    BL_RPC_ROW(PlayerSpawner, SpawnPlayerRPC, Member, SpawnPlayer, SpawnPlayerRPC, arg::kVector,
               arg::kRotation),
    BL_RPC_ROW(SpawnManager, ChangeIndex, All, ChangeIndexRPC, ChangeIndex),

    // Player character.
    BL_RPC_PLAIN(Player, EndMissionPanelActive),
    BL_RPC_PLAIN(Player, GameOverPanel),
    BL_RPC_PLAIN(Player, GunShoot),
    BL_RPC_PLAIN(Player, FlashLight),
    BL_RPC_ROW(Player, FootStepSoundNetwork, All, FootStepSoundRPC, FootStepSoundNetwork, arg::kFloat),
    BL_RPC_ROW(Player, SyncPlayerCountNetwork, Others, SyncPlayerCountRPC, SyncPlayerCountNetwork, arg::kInt),
    // The owner's health after a hit, so that every client shows the same.
    BL_RPC_ROW(Player, SyncHealthNetwork, Others, SyncHealthRPC, SyncHealthNetwork, arg::kInt),
    BL_RPC_ROW(Player, WarnNetwork, All, WarnRPC, WarnNetwork, arg::kInt),
    BL_RPC_ROW(Player, ReloadSound, All, ReloadSoundRPC, ReloadSound, arg::kInt),
    BL_RPC_ROW(Player, QuickReloadSound, All, QuickReloadSoundRPC, QuickReloadSound, arg::kInt),

    // Weapons left by hostiles.
    BL_RPC_PLAIN(PickUpGun, PickGun),
    BL_RPC_ROW(PickUpGun, SyncWeaponPickUpNetwork, Others, SyncWeaponPickUpRPC,
               SyncWeaponPickUpNetwork, arg::kInt),

    // Plain hostile. FlashedStateRPC takes the flash duration but keeps it on the sending
    // client; the call itself carries nothing.
    BL_RPC_PLAIN(AI, ReloadState),
    BL_RPC_PLAIN(AI, SeenInCoverTrue),
    BL_RPC_PLAIN(AI, ShootAnim),
    BL_RPC_PLAIN(AI, AnimLayer1),
    BL_RPC_PLAIN(AI, AnimLayer0),
    BL_RPC_PLAIN(AI, ShootFalse),
    BL_RPC_PLAIN(AI, AnimSetFalse),
    BL_RPC_PLAIN(AI, ReloadCompletedFalse),
    BL_RPC_PLAIN(AI, SetRandomDestination),
    BL_RPC_PLAIN(AI, WalkSpeed),
    BL_RPC_PLAIN(AI, HasTargetTrue),
    BL_RPC_PLAIN(AI, SurrenderState),
    BL_RPC_PLAIN(AI, ArrestState),
    BL_RPC_PLAIN(AI, IdleState),
    BL_RPC_PLAIN(AI, FlashedState),
    BL_RPC_PLAIN(AI, ChangeCurrentState),
    BL_RPC_PLAIN(AI, CanInteractTrue),
    BL_RPC_PLAIN(AI, ReduceMoraleWarn),
    BL_RPC_PLAIN(AI, ReduceMorale),
    BL_RPC_PLAIN(AI, NavMeshAgentDisable),
    BL_RPC_PLAIN(AI, NavMeshAgentStop),
    BL_RPC_PLAIN(AI, BulletsReduce),
    BL_RPC_PLAIN(AI, ReloadCompletedTrue),
    BL_RPC_PLAIN(AI, SeenAlreadyTrue),
    BL_RPC_PLAIN(AI, PlaySurrenderBoolFalse),
    BL_RPC_PLAIN(AI, PlayArrestedBoolFalse),
    BL_RPC_PLAIN(AI, ReportArrest),
    BL_RPC_PLAIN(AI, IsInCoverFalse),
    BL_RPC_PLAIN(AI, IsInCoverTrue),
    BL_RPC_PLAIN(AI, IsAtCoverTrue),
    BL_RPC_PLAIN(AI, AimAnim),
    BL_RPC_PLAIN(AI, CoverAnim),
    BL_RPC_PLAIN(AI, FlashAnim),
    BL_RPC_PLAIN(AI, SurrenderAnim),
    BL_RPC_PLAIN(AI, ArrestedAnim),
    BL_RPC_PLAIN(AI, ReloadAnim),
    BL_RPC_PLAIN(AI, SprintAnim),
    BL_RPC_PLAIN(AI, FlashFalse),
    BL_RPC_PLAIN(AI, IdleFalse),
    BL_RPC_PLAIN(AI, IdleTrue),
    BL_RPC_PLAIN(AI, GunInteraction),
    BL_RPC_PLAIN(AI, AimTimer0),
    BL_RPC_PLAIN(AI, CoverTimer0),
    BL_RPC_PLAIN(AI, ShootTimer0),
    BL_RPC_PLAIN(AI, CheckNextState),
    // The state changes carry the hostile's own view id; the counters go to the others as
    // absolute values.
    BL_RPC_ROW(AI, GoToCoverStateNetwork, All, GoToCoverStateRPC, GoToCoverStateNetwork, arg::kInt),
    BL_RPC_ROW(AI, ShootStateNetwork, All, ShootStateRPC, ShootStateNetwork, arg::kInt),
    BL_RPC_ROW(AI, CoverStateNetwork, All, CoverStateRPC, CoverStateNetwork, arg::kInt),
    BL_RPC_ROW(AI, AimStateNetwork, All, AimStateRPC, AimStateNetwork, arg::kInt),
    BL_RPC_ROW(AI, SyncHostileCountNetwork, Others, SyncHostileCountRPC, SyncHostileCountNetwork, arg::kInt),
    BL_RPC_ROW(AI, SyncHostileKilledNetwork, Others, SyncHostileKilledRPC,
               SyncHostileKilledNetwork, arg::kInt),
    BL_RPC_ROW(AI, SyncUnAuthorizedCountNetwork, Others, SyncUnAuthorizedCountRPC,
               SyncUnAuthorizedCountNetwork, arg::kInt),
    BL_RPC_ROW(AI, SyncArrestedCountNetwork, Others, SyncArrestedCountRPC,
               SyncArrestedCountNetwork, arg::kInt),
    BL_RPC_ROW(AI, TakeDamage, All, TakeDamageRPC, TakeDamage, arg::kFloat),

    BL_RPC_ROW(AIManager, LockDoorNetwork, All, LockDoorRPC, LockDoorNetwork, arg::kInt),

    // Advanced hostile.
    BL_RPC_PLAIN(AIUltimate, HearingChance),
    // The hostage countdown's length is drawn on the master and sent, so every client executes
    // at the same step; the hostage's death is decided once, by "ExecuteHostageNetwork" (the
    // int is 1 when the hostile lets go of its hostage, 0 when it keeps holding it).
    BL_RPC_ROW(AIUltimate, WaitChanceNetwork, All, WaitChanceRPC, WaitChanceNetwork, arg::kInt),
    BL_RPC_ROW(AIUltimate, ExecuteHostageNetwork, All, ExecuteHostageRPC, ExecuteHostageNetwork, arg::kInt),
    BL_RPC_PLAIN(AIUltimate, CoverUltimateState),
    BL_RPC_PLAIN(AIUltimate, BurstLength),
    BL_RPC_PLAIN(AIUltimate, TimeBetweenBurst),
    BL_RPC_PLAIN(AIUltimate, IdleUltimateState),
    BL_RPC_PLAIN(AIUltimate, ReloadUltimateState),
    BL_RPC_PLAIN(AIUltimate, SurrenderUltimateState),
    BL_RPC_PLAIN(AIUltimate, DamageUltimateState),
    BL_RPC_PLAIN(AIUltimate, FlashedUltimateState),
    BL_RPC_PLAIN(AIUltimate, ArrestUltimateState),
    BL_RPC_ROW(AIUltimate, ShootUltimateStateNetwork, All, ShootUltimateStateRPC,
               ShootUltimateStateNetwork, arg::kInt),
    BL_RPC_ROW(AIUltimate, DetectedUltimateStateNetwork, All, DetectedUltimateStateRPC,
               DetectedUltimateStateNetwork, arg::kInt),
    BL_RPC_ROW(AIUltimate, ReduceMoraleNetwork, All, ReduceMoraleRPC, ReduceMoraleNetwork, arg::kFloat),
    BL_RPC_ROW(AIUltimate, TakeDamage, All, TakeDamageRPC, TakeDamage, arg::kFloat, arg::kInt),
    BL_RPC_ROW(AIUltimate, CanInteractHostileTrueNetwork, All, CanInteractTrueRPC,
               CanInteractHostileTrueNetwork),
    BL_RPC_ROW(AIUltimate, HeardSoundNetwork, All, HeardSoundRPC, HeardSoundNetwork, arg::kInt),

    // Hostages. The master draws the plain hostage's warning count and sends it, so that every
    // client gives up at the same warning; it judges hits and sends the unauthorised-force
    // count to the others as an absolute value.
    BL_RPC_ROW(Hostage, SetAValueNetwork, All, SetAValueRPC, SetAValueNetwork, arg::kInt),
    BL_RPC_PLAIN(Hostage, Report),
    BL_RPC_PLAIN(Hostage, HostageInteraction),
    BL_RPC_PLAIN(Hostage, HostageSurrenderState),
    BL_RPC_PLAIN(Hostage, HostageIdleState),
    BL_RPC_PLAIN(Hostage, GoToSurrender),
    BL_RPC_PLAIN(Hostage, HostageArrestState),
    BL_RPC_PLAIN(Hostage, HostageFlashedState),
    BL_RPC_PLAIN(Hostage, CanInteractTrue),
    BL_RPC_ROW(Hostage, UpdateHealthNetwork, All, UpdateHealthRPC, UpdateHealthNetwork, arg::kFloat),
    BL_RPC_ROW(Hostage, TakeDamageNetwork, All, TakeDamageRPC, TakeDamageNetwork, arg::kFloat),
    BL_RPC_ROW(Hostage, SyncUnAuthorizedCountNetwork, Others, SyncUnAuthorizedCountRPC,
               SyncUnAuthorizedCountNetwork, arg::kInt),

    BL_RPC_PLAIN(HostageUltimate, HostageUltimateArrestState),
    BL_RPC_PLAIN(HostageUltimate, HostageUltimateSurrenderState),
    BL_RPC_PLAIN(HostageUltimate, HostageUltimateFlashedState),
    BL_RPC_PLAIN(HostageUltimate, HostageUltimateIdleState),
    BL_RPC_ROW(HostageUltimate, ReduceHostageMoraleNetwork, All, ReduceHostageMoraleRPC,
               ReduceHostageMoraleNetwork, arg::kFloat),
    BL_RPC_ROW(HostageUltimate, CanInteractHostageTrueNetwork, All, CanInteractTrueRPC,
               CanInteractHostageTrueNetwork),
    BL_RPC_ROW(HostageUltimate, TakeDamage, All, TakeDamageRPC, TakeDamage, arg::kFloat),

    // Arrests and reports.
    BL_RPC_PLAIN(HostageInteraction, ArrestReported),
    BL_RPC_PLAIN(HostageInteraction, SurrenderReportedTrue),
    BL_RPC_PLAIN(HostileInteraction, HostileArrestReported),
    BL_RPC_PLAIN(HostileInteraction, HostileSurrenderReportedTrue),
    BL_RPC_PLAIN(Report, ReportFalse),

    // Doors and devices; the int is the view id of whoever acts on them. AiOpenDoorRPC and
    // ShotgunOpenDoorRPC take the acting object and send its view id.
    BL_RPC_ROW(DoorMain, KickDoor, All, KickDoorRPC, KickDoor, arg::kInt),
    BL_RPC_ROW(DoorMain, PeekInteractDoor, All, PeekInteractDoorRPC, PeekInteractDoor, arg::kInt),
    BL_RPC_ROW(DoorMain, OpenInteractDoor, All, OpenInteractDoorRPC, OpenInteractDoor, arg::kInt),
    BL_RPC_ROW(DoorMain, AiOpenDoorNetwork, All, AiOpenDoorRPC, AiOpenDoorNetwork, arg::kInt),
    BL_RPC_ROW(DoorMain, ShotgunOpenOpenDoorNetwork, All, ShotgunOpenDoorRPC,
               ShotgunOpenOpenDoorNetwork, arg::kInt),
    BL_RPC_ROW(Charge, C2InteractNetwork, All, C2InteractRPC, C2InteractNetwork, arg::kInt),
    BL_RPC_PLAIN(UDC, UDCDisable),
    BL_RPC_ROW(UDC, UDCEnableNetwork, All, UDCEnableRPC, UDCEnableNetwork, arg::kInt),

    // Props: a cut wire, a taken laptop and a defused bomb are so for the whole team. The
    // master counts the laptop and sends the new count, as for the hostiles.
    BL_RPC_PLAIN(Wire, CutWire),
    BL_RPC_PLAIN(Laptop, TakeLaptop),
    BL_RPC_ROW(Laptop, SyncLaptopCountNetwork, Others, SyncLaptopCountRPC, SyncLaptopCountNetwork, arg::kInt),
    BL_RPC_PLAIN(C4, Defuse),

    // A thrown grenade: the thrower gives every copy the same push.
    BL_RPC_ROW(MyExplosion, LaunchNetwork, All, LaunchRPC, LaunchNetwork, arg::kVector),
};

#undef BL_RPC_PLAIN
#undef BL_RPC_ROW

inline constexpr int kCallCount = static_cast<int>(std::size(kCalls));

constexpr const CallInfo* FindCall(std::string_view cls, std::string_view call) {
  for (const CallInfo& c : kCalls)
    if (c.cls == cls && c.call == call) return &c;
  return nullptr;
}

// An unknown pair is not a constant expression, so a misspelt call fails to compile.
consteval int CallIndex(std::string_view cls, std::string_view call) {
  for (int i = 0; i < kCallCount; ++i)
    if (kCalls[i].cls == cls && kCalls[i].call == call) return i;
  throw "no remote call of that name in that class";
}

// The calls of one class, empty for a class without any.
std::span<const CallInfo> CallsOf(std::string_view cls);
// The classes that have remote calls, in table order.
std::vector<std::string_view> CallClasses();

namespace detail {
template <class A>
inline constexpr bool kIsArg = std::is_same_v<A, int32_t> || std::is_same_v<A, float> ||
                               std::is_same_v<A, glm::vec3> || std::is_same_v<A, glm::quat>;

template <int I, class... A>
consteval bool ArgsMatch() {
  if constexpr (!(kIsArg<A> && ...)) {
    return false;
  } else {
    constexpr ValueType given[] = {ValueTypeOf<A>::value..., ValueType::String};
    if (sizeof...(A) != kCalls[I].argCount) return false;
    for (size_t i = 0; i < sizeof...(A); ++i)
      if (given[i] != kCalls[I].argTypes[i]) return false;
    return true;
  }
}

template <int I, class... A>
consteval void CheckCall() {
  static_assert(I >= 0 && I < kCallCount, "no remote call with that index");
  static_assert((kIsArg<A> && ...), "remote-call arguments are int32_t, float, glm::vec3 or glm::quat");
  static_assert(ArgsMatch<I, A...>(), "the arguments do not match the call's argument types");
}
}  // namespace detail

// Sends call I to its target. Without a view nothing is sent and nothing runs locally.
template <int I, class... A>
bool Send(net::NetworkView* view, A... args) {
  detail::CheckCall<I, A...>();
  static_assert(kCalls[I].target != RpcTarget::Member, "a call to one member is sent with SendTo");
  if (!view) return false;
  const std::array<Value, sizeof...(A)> boxed{Value(args)...};
  return view->Rpc(kCalls[I].call, kCalls[I].target, boxed);
}

// Sends call I to the one member `actor`. The spawner has no view test of its own, but a
// missing view still sends nothing.
template <int I, class... A>
bool SendTo(net::NetworkView* view, int32_t actor, A... args) {
  detail::CheckCall<I, A...>();
  static_assert(kCalls[I].target == RpcTarget::Member, "this call goes to all or to the others; use Send");
  if (!view) return false;
  const std::array<Value, sizeof...(A)> boxed{Value(args)...};
  return view->RpcTo(actor, kCalls[I].call, boxed);
}

// Checks the component classes against the table; the bases of `types` are checked with them.
// For each class of the table, every call must reach a method of the receiver's name declared
// as a remote call (inherited ones count) with the call's argument types. Every method a class
// declares itself as a remote call must be one of that class's calls, so a class outside the
// table declares none. Classes of the table not among them are skipped; UncheckedCallClasses
// names them. Each problem is one sentence.
std::vector<std::string> VerifyRemoteCalls(std::span<const ComponentType* const> types);
std::vector<std::string> VerifyRemoteCalls(const ComponentRegistry& registry);

// The classes of the table that are not among `types` and their bases, or not registered yet.
std::vector<std::string_view> UncheckedCallClasses(std::span<const ComponentType* const> types);
std::vector<std::string_view> UncheckedCallClasses(const ComponentRegistry& registry);

// For scene components whose calls need a view: a level that forgot it hears why at load
// rather than finding a silent mission. True when the view is there.
bool CheckHasView(const Component& component, std::string_view consequence);

}  // namespace bl::rpc

// The index of a call for Send/SendTo: BL_CALL(GameManager, VoteIncreaseNetwork).
#define BL_CALL(Class, Call) ::bl::rpc::CallIndex(#Class, #Call)
