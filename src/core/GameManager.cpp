/*
 * Runs a level's shared state on each client. Awake publishes the instance, applies stored
 * settings and, on the master, draws the level's random variations. These travel as remote calls
 * carrying only a list index, so `traps`, `bombTransforms`, `enemies` and `hostileHostage` must
 * have the same order on every client. Update then polls until enough player objects exist to drop
 * the loading screens, while the room callbacks handle members leaving and lost connections. The
 * suffix RPC marks the sender in PlaceBombRPC, ArmTrapRPC and VoteIncreaseRPC, but the receiver in
 * DeActivateHostileRPC and DeActivateHostileHostageRPC.
 */
#include "core/GameManager.h"

#include <algorithm>

#include "core/MissionCharacter.h"
#include "core/RemoteCalls.h"
#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "core/StartUpInventory.h"
#include "core/Tags.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/render/Light.h"
#include "platform/render/Terrain.h"
#include "platform/ui/Label.h"

namespace bl {

// The two DelayedCall names must stay equal to the strings given to Invoke in the flash and gas
// methods, or their effects would not be ended.
void GameManager::DeclareMethods(MethodRegistrar<GameManager>& m) {
  m.RemoteCall("VoteIncreaseNetwork", &GameManager::VoteIncreaseNetwork);
  m.RemoteCall("DeActivateHostileRPC", &GameManager::DeActivateHostileRPC);
  m.RemoteCall("DeActivateHostileHostageRPC", &GameManager::DeActivateHostileHostageRPC);
  m.RemoteCall("PlaceBombNetwork", &GameManager::PlaceBombNetwork);
  m.RemoteCall("ArmTrapNetwork", &GameManager::ArmTrapNetwork);
  m.Button("SpectatePlayer", &GameManager::SpectatePlayer);
  m.Button("ChangePixelError", &GameManager::ChangePixelError);
  m.Button("ChangeDetailDensity", &GameManager::ChangeDetailDensity);
  m.Button("ChangeDetailDistance", &GameManager::ChangeDetailDistance);
  m.Button("ChangeScene", &GameManager::ChangeScene);
  m.Button("ResumeGame", &GameManager::ResumeGame);
  m.Button("Disconnect", &GameManager::Disconnect);
  m.Button("ExitButton_OnClick", &GameManager::ExitButton_OnClick);
  m.DelayedCall("DisableFlashPostEffects", &GameManager::DisableFlashPostEffects);
  m.DelayedCall("DisableGasPostEffects", &GameManager::DisableGasPostEffects);
}

void GameManager::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("hostilesKilled", hostilesKilled);
  v("hostilesArrested", hostilesArrested);
  v("unAuthorizedForce", unAuthorizedForce);
  v("weaponsSecured", weaponsSecured);
  v("udcCameraObject", udcCameraObject);
  v("weaponHolder", weaponHolder);
  v("postEffectsFlash", postEffectsFlash);
  v("postEffectsGas", postEffectsGas);
  v("postEffectsNVG", postEffectsNVG);
  v("postEffectsUDC", postEffectsUDC);
  v("startUpInventory", startUpInventory);
  v("bombMode", bombMode);
  v("c4", c4);
  v("bombTransforms", bombTransforms);
  v("ratingKey", ratingKey);
  v("reportText", reportText);
  v("reportScore", reportScore);
  v("reportGreenColor", reportGreenColor);
  v("reportRedColor", reportRedColor);
  v("hasTraps", hasTraps);
  v("traps", traps);
  v("noOfTraps", noOfTraps);
  v("noOfEnemiesToDisable", noOfEnemiesToDisable);
  v("enemies", enemies);
  v("noOfEnemiesHostageToDisable", noOfEnemiesHostageToDisable);
  v("hostileHostage", hostileHostage);
  v("noOfEnemies", noOfEnemies);
  v("noOfPlayers", noOfPlayers);
  v("checkTimer", checkTimer);
  v("timer", timer);
  v("isLoaded", isLoaded);
  v("votes", votes);
  v("postEffects", postEffects);
  v("directionLight", directionLight);
  v("noOfCharges", noOfCharges);
  v("terrain", terrain);
  v("spectatedPlayer", spectatedPlayer);
}

SettingsStore* GameManager::store() const { return SettingsService::StoreOf(world()); }

// The count of unauthorised force indexes the letters: 0 gives "A", 3 gives "D", and 4 or more, or
// a negative count, falls through to "E".
std::string GameManager::Rating(bool accomplished, int32_t force) {
  if (!accomplished) return "F";
  static constexpr const char* kLetters[] = {"A", "B", "C", "D"};
  return force >= 0 && force < 4 ? kLetters[force] : "E";
}

// Only the first characters are compared, so with "C" stored a "B" replaces it, while another "C"
// or an "F" leaves it. With nothing stored yet, the letter is written whatever it is, so even an
// "F" becomes the first entry.
void GameManager::StoreBestRating(SettingsStore& s, std::string_view key, const std::string& letter) {
  const SettingKey rating = settings::RatingKey(key);
  std::string stored = ReadString(s, rating);
  // An earlier letter is a better rating.
  if (stored == settings::kRatingDefault || stored.empty() || (!letter.empty() && letter[0] < stored[0]))
    WriteString(s, rating, letter);
}

void GameManager::Awake() {
  World& w = world();
  if (!instance(w)) w.SetInstance(this);
  // The subscription is kept in a member because the callbacks point at this object; OnDestroy
  // drops it.
  if (auto* s = service()) subscription_ = s->AddCallbacks(*this);
  rpc::CheckHasView(*this, "its start-of-level removals remove nothing and votes reach no other client");

  // A reference set in the level wins over the world's instance. With neither, `noOfCharges` keeps
  // the value it was loaded with.
  if (!startUpInventory) startUpInventory = StartUpInventory::instance(w);
  if (startUpInventory) noOfCharges = startUpInventory->noOfCharges;
  SettingsStore* settings = store();
  if (settings && ReadInt(*settings, settings::kPp) == 1 && postEffects) postEffects->SetActive(true);
  // The master draws the bomb spot and the armed traps and tells everybody, so that the whole
  // team meets the same wires and defuses the same bomb.
  if (auto* s = service(); !s || !s->InRoom() || s->IsMasterClient()) DrawBombAndTraps();
  if (terrain && settings) {
    terrain->heightmapPixelError = ReadFloat(*settings, settings::kPError);
    terrain->detailObjectDensity = ReadFloat(*settings, settings::kDDensity);
    terrain->detailObjectDistance = ReadFloat(*settings, settings::kDDistance);
  }
  // Unlike the draw above, the removals need a service and the master role, because they take
  // effect only through remote calls.
  if (auto* s = service(); s && s->IsMasterClient()) {
    DeActivateHostile();
    DeActivateHostileHostage();
  }
}

void GameManager::OnDestroy() { subscription_.Reset(); }

void GameManager::DrawBombAndTraps() {
  // Outside a room (or without a view) there is nobody to tell: this client's draw is the level's.
  net::NetworkService* s = service();
  // All three are needed to tell others: a view to send through, a service, and a room with
  // members in it. Otherwise the receiving methods are called directly and change this client
  // alone.
  const bool tell = gameObject().GetComponent<net::NetworkView>() && s && s->InRoom();
  Random& random = world().random();
  if (bombMode && c4 && !bombTransforms.empty()) {
    // The upper bound is exclusive, so three spots give 0, 1 or 2.
    const int32_t spot = random.Range(0, static_cast<int>(bombTransforms.size()));
    tell ? PlaceBombRPC(spot) : PlaceBombNetwork(spot);
  }
  if (!hasTraps) return;
  // `left` holds the indexes of the traps not drawn yet. With four traps it starts as 0, 1, 2, 3;
  // drawing r = 1 arms trap 1 and leaves 0, 2, 3, so a second r = 1 arms trap 2. If `noOfTraps`
  // exceeds the number of traps, the loop ends once `left` is empty.
  std::vector<int32_t> left(traps.size());
  for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int32_t>(i);
  for (int32_t n = 0; n < noOfTraps && !left.empty(); ++n) {
    const int r = random.Range(0, static_cast<int>(left.size()));
    tell ? ArmTrapRPC(left[static_cast<size_t>(r)]) : ArmTrapNetwork(left[static_cast<size_t>(r)]);
    left.erase(left.begin() + r);  // no trap is drawn twice
  }
}

void GameManager::PlaceBombRPC(int32_t spot) {
  rpc::Send<BL_CALL(GameManager, PlaceBombNetwork)>(gameObject().GetComponent<net::NetworkView>(), spot);
}

void GameManager::PlaceBombNetwork(int32_t spot) {
  // The index arrives from another client, so it is checked against this client's own list before
  // use.
  if (spot < 0 || spot >= static_cast<int32_t>(bombTransforms.size()) || !c4) return;
  // Only the position is taken over; the bomb keeps its own rotation. An empty entry leaves it
  // where the level put it.
  if (SceneObject* at = bombTransforms[static_cast<size_t>(spot)].get())
    c4->transform().SetPosition(at->transform().position());
}

void GameManager::ArmTrapRPC(int32_t trap) {
  rpc::Send<BL_CALL(GameManager, ArmTrapNetwork)>(gameObject().GetComponent<net::NetworkView>(), trap);
}

void GameManager::ArmTrapNetwork(int32_t trap) {
  // A trap is only ever switched on here, so the ones not drawn stay as the level has them.
  if (trap < 0 || trap >= static_cast<int32_t>(traps.size())) return;
  if (SceneObject* t = traps[static_cast<size_t>(trap)].get()) t->SetActive(true);
}

// The count is passed by reference and runs down to zero, so calling this again removes nobody
// more unless the count is raised first.
void GameManager::DeActivateHostile() { Remove(enemies, noOfEnemiesToDisable, false); }
void GameManager::DeActivateHostileHostage() { Remove(hostileHostage, noOfEnemiesHostageToDisable, true); }

// Goes round the list as often as needed, giving each active entry a 30 in 100 chance per visit,
// so that which hostiles vanish varies while their number stays fixed. It counts on the remote
// call also running on this client at once: that is what makes an entry inactive and keeps it from
// being drawn twice.
void GameManager::Remove(std::vector<Ref<SceneObject>>& list, int32_t& count, bool hostage) {
  auto* view = gameObject().GetComponent<net::NetworkView>();
  size_t i = 0;
  while (count > 0) {
    // With a view, each removal deactivates its entry at once; without one nothing is removed,
    // so the active entries are what the draw could still take.
    size_t removable = 0;
    // activeInHierarchy also rules out entries under an inactive parent. An empty list gives zero
    // here and returns, which keeps `list[i]` and the modulo by its size from being reached.
    for (const auto& e : list)
      if (e && e->activeInHierarchy()) ++removable;
    if (removable == 0) {
      log::Warn("\"{}\" should remove {} more of its {} but none is left to remove.", gameObject().path(), count,
                hostage ? "hostiles holding hostages" : "hostiles");
      return;
    }
    // The draw gives 0 to 99, and 0 to 29 removes the entry.
    int r = world().random().Range(0, 100);
    SceneObject* entry = list[i].get();
    if (r < 30 && entry && entry->activeInHierarchy()) {
      if (hostage)
        rpc::Send<BL_CALL(GameManager, DeActivateHostileHostageRPC)>(view, static_cast<int32_t>(i));
      else
        rpc::Send<BL_CALL(GameManager, DeActivateHostileRPC)>(view, static_cast<int32_t>(i));
      // Falls with every call sent, even without a view, so the loop still comes to an end.
      --count;
    }
    // Wraps around: in a list of five, index 4 is followed by 0.
    i = (i + 1) % list.size();
  }
}

void GameManager::DeActivateHostileRPC(int32_t j) {
  // The entry is deactivated but kept in the list, since erasing it would shift the indexes that
  // later calls carry.
  if (j >= 0 && j < static_cast<int32_t>(enemies.size()) && enemies[static_cast<size_t>(j)])
    enemies[static_cast<size_t>(j)]->SetActive(false);
}

void GameManager::DeActivateHostileHostageRPC(int32_t j) {
  if (j >= 0 && j < static_cast<int32_t>(hostileHostage.size()) && hostileHostage[static_cast<size_t>(j)])
    hostileHostage[static_cast<size_t>(j)]->SetActive(false);
}

void GameManager::Update() {
  net::NetworkService* s = service();
  // Offline mode leaves here, so neither the member limit nor the loading check below runs in it.
  if (!s || s->offlineMode()) return;
  const net::Room* room = s->currentRoom();
  // The room admits nobody new while the level runs, and the limit falls as members leave.
  if (room && s->IsMasterClient()) {
    auto members = static_cast<int32_t>(s->members().size());
    // Sent only when the numbers differ, not every frame. If a room for four holds three members,
    // the limit becomes 3; the open and visible flags are passed on unchanged.
    if (room->options.maxPlayers != members) s->SetRoomState(members, room->options.isOpen, room->options.isVisible);
  }
  if (isLoaded) return;
  timer += world().time().deltaTime;
  // Limits the search by tag to once per `checkTimer` seconds, since Update runs every frame.
  if (timer < checkTimer) return;
  auto players = world().FindAllWithTag(tags::kPlayer);
  // The master keeps maxPlayers at the member count, so this waits for one player object per
  // member. Without a room the limit is 0, and the level counts as loaded at the first check.
  int32_t limit = room ? room->options.maxPlayers : 0;
  if (static_cast<int32_t>(players.size()) >= limit) {
    for (SceneObject* p : players)
      if (auto* character = p->GetComponent<MissionCharacter>()) character->DeActivateLoadingScreen();
    isLoaded = true;
  }
  // Starts the next waiting period after a check that found too few players.
  timer = 0;
}

// Counts afresh instead of subtracting, so repeated calls cannot make the number drift. Tagged
// objects without a MissionCharacter are left out.
void GameManager::CountLivingPlayers() {
  int32_t living = 0;
  for (SceneObject* p : world().FindAllWithTag(tags::kPlayer))
    if (auto* character = p->GetComponent<MissionCharacter>(); character && character->IsAlive()) ++living;
  noOfPlayers = living;
}

void GameManager::OnPlayerLeftRoom(const net::MemberInfo&) {
  CountLivingPlayers();
  // The teammate followed left with its member: on to the next one.
  if (spectatedPlayer && spectatedPlayer->destroyed()) SpectatePlayer();
}

void GameManager::VoteIncreaseRPC() {
  rpc::Send<BL_CALL(GameManager, VoteIncreaseNetwork)>(gameObject().GetComponent<net::NetworkView>());
}

void GameManager::VoteIncreaseNetwork() { ++votes; }

void GameManager::SpectatePlayer() {
  // Each client's dead player follows the living teammates on its own screen, the next one at
  // every press.
  MissionCharacter* own = nullptr;
  std::vector<SceneObject*> living;
  for (SceneObject* p : world().FindAllWithTag(tags::kPlayer)) {
    auto* character = p->GetComponent<MissionCharacter>();
    if (!character) continue;
    if (character->IsMine())
      own = character;
    else if (character->IsAlive())
      living.push_back(p);
  }
  // Needs the whole pass above, as this client's own character can come anywhere among the tagged
  // objects.
  if (!own || own->IsAlive()) return;  // a living player looks through its own eyes
  if (living.empty()) return own->NobodyToSpectate();
  // With teammates A and B living, following A leads to B, and following B wraps round to A. When
  // nobody is followed yet, or the one followed has died, the search finds nothing and the first
  // living teammate is taken.
  auto at = std::find(living.begin(), living.end(), spectatedPlayer.get());
  SceneObject* next = at == living.end() || std::next(at) == living.end() ? living.front() : *std::next(at);
  // The only living teammate is already on screen, so hiding and showing the same view again is
  // skipped.
  if (next == spectatedPlayer.get()) return;
  // The view given up is the followed teammate's or, on the first press, this client's own dead
  // character's. It is hidden before the next one is shown.
  if (auto* followed = spectatedPlayer ? spectatedPlayer->GetComponent<MissionCharacter>() : nullptr)
    followed->HideFromSpectator();
  else
    own->HideFromSpectator();
  spectatedPlayer = next;
  // The component is known to exist, because only objects that have one were put into `living`.
  next->GetComponent<MissionCharacter>()->ShowToSpectator();
}

// The level's own volume is switched off while the flash volume shows; after 7 seconds the delayed
// call hands over to EndPostEffect.
void GameManager::ActivateFlashPostEffects() {
  if (postEffects) postEffects->SetActive(false);
  if (postEffectsFlash) postEffectsFlash->SetActive(true);
  Invoke("DisableFlashPostEffects", 7.f);
}

void GameManager::ActivateGasPostEffects() {
  if (postEffects) postEffects->SetActive(false);
  if (postEffectsGas) postEffectsGas->SetActive(true);
  Invoke("DisableGasPostEffects", 10.f);
}

// Has no timer, unlike flash and gas: the effect stays until DisableNVGPostEffects is called. The
// UDC effect works the same way.
void GameManager::ActivateNVGPostEffects() {
  if (postEffects) postEffects->SetActive(false);
  if (postEffectsNVG) postEffectsNVG->SetActive(true);
}

void GameManager::ActivateUDCPostEffects() {
  if (postEffects) postEffects->SetActive(false);
  if (postEffectsUDC) postEffectsUDC->SetActive(true);
}

void GameManager::EndPostEffect(Ref<SceneObject>& volume) {
  if (volume) volume->SetActive(false);
  // The level's own post-processing comes back at the highest quality level only.
  SettingsStore* settings = store();
  if (settings && ReadInt(*settings, settings::kQualityValue, 0) == 3 && postEffects)
    postEffects->SetActive(true);
}

void GameManager::DisableFlashPostEffects() { EndPostEffect(postEffectsFlash); }
void GameManager::DisableGasPostEffects() { EndPostEffect(postEffectsGas); }
void GameManager::DisableNVGPostEffects() { EndPostEffect(postEffectsNVG); }
void GameManager::DisableUDCPostEffects() { EndPostEffect(postEffectsUDC); }

// Applies the value and stores it under the key Awake reads, so it carries over to the next level.
// Without a terrain nothing is stored either.
void GameManager::ChangePixelError(int32_t value) {
  if (!terrain) return;
  terrain->heightmapPixelError = static_cast<float>(value);
  if (SettingsStore* s = store()) WriteFloat(*s, settings::kPError, static_cast<float>(value));
}

void GameManager::ChangeDetailDensity(float value) {
  if (!terrain) return;
  terrain->detailObjectDensity = value;
  if (SettingsStore* s = store()) WriteFloat(*s, settings::kDDensity, value);
}

void GameManager::ChangeDetailDistance(int32_t value) {
  if (!terrain) return;
  terrain->detailObjectDistance = static_cast<float>(value);
  if (SettingsStore* s = store()) WriteFloat(*s, settings::kDDistance, static_cast<float>(value));
}

void GameManager::ChangeScene(int32_t value) {
  // The menu's timed steps need the world running again.
  world().time().timeScale = 1.f;
  if (auto* scenes = SceneManager::Of(world()))
    if (auto failure = scenes->LoadScene(value)) log::Error("{}", *failure);
}

void GameManager::ResumeGame() { world().time().timeScale = 1.f; }

// Does not change the scene itself: OnDisconnected does that once the service reports the
// connection gone, which also covers a connection lost without a button press.
void GameManager::Disconnect() {
  if (auto* s = service()) s->Disconnect();
}

void GameManager::OnDisconnected(const std::string&) { ChangeScene(0); }

// Does nothing outside a room. A master with at least one other member, itself making up the first
// of the two, hands the role over before leaving; everybody else leaves directly.
void GameManager::ExitButton_OnClick() {
  net::NetworkService* s = service();
  if (!s || !s->InRoom()) return;
  if (s->IsMasterClient() && s->members().size() >= 2) return MigrateMaster();
  // What this client created (its character, its grenades) goes on every client, then it leaves.
  s->DestroyOwnObjects();
  // Comes after DestroyOwnObjects, which needs the room to reach the other clients.
  s->LeaveRoom();
  if (s->offlineMode())
    ChangeScene(0);  // offline there is no connection to lose
  else
    s->Disconnect();
}

void GameManager::MigrateMaster() {
  net::NetworkService* s = service();
  if (!s) return;
  // The member who joined last takes over.
  int32_t successor = 0;
  // Takes the highest actor number apart from this client's own: with members 1, 3 and 4 and this
  // client being 1, the successor is 4.
  for (const auto& m : s->members())
    if (m.actor != s->localActor()) successor = std::max(successor, m.actor);
  // Zero means no other member was found. The room is left only if the service accepts the new
  // master; otherwise this client stays in it.
  if (successor != 0 && s->SetMasterClient(successor)) s->LeaveRoom();
}

}  // namespace bl
