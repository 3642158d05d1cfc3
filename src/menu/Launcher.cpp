/*
 * Runs the online menu as a set of screens switched by buttons and by the network service's
 * answers. A button method starts a request and shows the loading screen, and a later callback
 * replaces that with the next screen or an error. The way online goes through StartOnline,
 * OnConnectedToMaster and OnJoinedLobby, then OnJoinedRoom once a room is made or joined, and
 * StartGame loads the level. Callbacks arrive through the subscription taken in Awake and dropped
 * in OnDestroy. The room and member lists are rows copied from two hidden patterns.
 */
#include "menu/Launcher.h"

#include <fmt/format.h>

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "menu/RoomButton.h"
#include "menu/ServerSelection.h"
#include "menu/TypedName.h"
#include "platform/engine/Clone.h"
#include "platform/engine/Log.h"
#include "platform/net/ServerSettings.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/UiRect.h"

namespace bl {

namespace {
constexpr std::string_view kMapKey = "map";
constexpr std::string_view kQuickRoom = "Test";
constexpr int32_t kRoomPlayers = 4;

void SetShown(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* o = object.get()) o->SetActive(shown);
}
void SetText(const Ref<Label>& label, std::string text) {
  if (Label* l = label.get()) l->text = std::move(text);
}
template <class T>
void DestroyAll(World& world, std::vector<Ref<T>>& shown) {
  // An empty reference is skipped. The list is cleared afterwards because its size serves as the
  // next row's number, which has to start from 0 again.
  for (const Ref<T>& entry : shown)
    if (T* t = entry.get()) world.Destroy(t->gameObject());
  shown.clear();
}
}  // namespace

void Launcher::DeclareMethods(MethodRegistrar<Launcher>& m) {
  m.Button("StartOnline", &Launcher::StartOnline);
  m.Button("SetNickName", &Launcher::SetNickName);
  m.Button("OpenRoomCreate", &Launcher::OpenRoomCreate);
  m.Button("PrivateRoomToggle", &Launcher::PrivateRoomToggle);
  m.Button("ChangeMapName", &Launcher::ChangeMapName);
  m.Button("SetLevelName", &Launcher::SetLevelName);
  m.Button("CreateRoom", &Launcher::CreateRoom);
  m.Button("CloseErrorScreen", &Launcher::CloseErrorScreen);
  m.Button("QuickJoin", &Launcher::QuickJoin);
  m.Button("StartGame", &Launcher::StartGame);
  m.Button("LeaveRoom", &Launcher::LeaveRoom);
  m.Button("OpenRoomBrowser", &Launcher::OpenRoomBrowser);
  m.Button("CloseRoomBrowser", &Launcher::CloseRoomBrowser);
  // Registered as both kinds because ShowRoomFull also calls it by name through Invoke when the
  // notice has had its time.
  m.Method("JoinRoomInfoFalse", MethodKind::Button | MethodKind::DelayedCall, &Launcher::JoinRoomInfoFalse);
  m.Button("ChangeRegion", &Launcher::ChangeRegion);
  m.Button("ActivateLoadingText", &Launcher::ActivateLoadingText);
  m.Button("Disconnect", &Launcher::Disconnect);
  m.Button("CloseMenuCanvas", &Launcher::CloseMenuCanvas);
  m.Button("QuitGame", &Launcher::QuitGame);
  m.Button("CloseMenus", &Launcher::CloseMenus);
}

void Launcher::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("loadingScreen", loadingScreen);
  v("menuButtons", menuButtons);
  v("loadingtext", loadingtext);
  v("createRoomPanel", createRoomPanel);
  v("roomnameInput", roomnameInput);
  v("passwordInput", passwordInput);
  v("roomScreen", roomScreen);
  v("roomNameText", roomNameText);
  v("playerNameLabel", playerNameLabel);
  v("errorScreen", errorScreen);
  v("errortext", errortext);
  v("roomBrowserScreen", roomBrowserScreen);
  v("theRoomButton", theRoomButton);
  v("allRoomButtons", allRoomButtons);
  v("allPlayerNames", allPlayerNames);
  v("nameInputScreen", nameInputScreen);
  v("nameInput", nameInput);
  v("levelToPlay", levelToPlay);
  v("startButton", startButton);
  v("doNothing", doNothing);
  v("gameVersion", gameVersion);
  v("joinRoomInfoText", joinRoomInfoText);
  v("loadingText", loadingText);
  v("passwordObject", passwordObject);
  v("privateToggle", privateToggle);
  v("menuCanvas", menuCanvas);
  v("canvas", canvas);
  v("mapName", mapName);
  v("swatTrans", swatTrans);
  v("nameMessage", nameMessage);
  v("createMessage", createMessage);
  v("joinRoomInfoTime", joinRoomInfoTime);
  v("roomRowOffset", roomRowOffset);
  v("memberRowOffset", memberRowOffset);
}

void Launcher::Awake() {
  // The first launcher to wake keeps the instance. A later one leaves it in place but still
  // subscribes to the callbacks.
  if (!instance(world())) world().SetInstance(this);
  if (auto* s = net::NetworkService::Of(world())) subscription_ = s->AddCallbacks(*this);
  // The two entries are patterns to copy, never shown themselves.
  if (RoomButton* pattern = theRoomButton.get()) pattern->gameObject().SetActive(false);
  if (Label* pattern = playerNameLabel.get()) pattern->gameObject().SetActive(false);
}

void Launcher::OnDestroy() {
  subscription_.Reset();  // a lobby on its way out answers nothing more
}

// For button methods that cannot go on without the service: the warning names the operation, and
// the caller must test for null. Code that can do without it, such as SetNickName and the
// callbacks, asks NetworkService::Of directly and stays silent.
net::NetworkService* Launcher::Service(const char* operation) const {
  auto* s = net::NetworkService::Of(world());
  if (!s) log::Warn("Launcher on \"{}\" has no network service for {}.", gameObject().path(), operation);
  return s;
}

// ---- screens --------------------------------------------------------------------------------

void Launcher::CloseMenus() {
  // The two canvases and the full-room notice are not in this list: StartOnline and
  // CloseMenuCanvas switch the canvases, and the notice goes by its own timer.
  for (const Ref<SceneObject>* screen : {&loadingScreen, &menuButtons, &createRoomPanel, &roomScreen, &errorScreen,
                                         &roomBrowserScreen, &nameInputScreen, &loadingText})
    SetShown(*screen, false);
}

void Launcher::ShowLoading(const std::string& status) {
  CloseMenus();
  SetText(loadingtext, status);
  SetShown(loadingScreen, true);
}

void Launcher::ShowError(const std::string& text) {
  CloseMenus();
  SetText(errortext, text);
  SetShown(errorScreen, true);
}

void Launcher::ShowMainMenu() {
  CloseMenus();
  SetShown(menuButtons, true);
}

void Launcher::CloseErrorScreen() {
  auto* s = net::NetworkService::Of(world());
  // A refused connection leaves nothing online to go back to.
  if (s && s->IsConnected() && !s->offlineMode()) return ShowMainMenu();
  CloseMenus();
  CloseMenuCanvas();
}

void Launcher::OpenRoomCreate() {
  CloseMenus();
  SetText(createMessage, {});
  SetShown(createRoomPanel, true);
}

void Launcher::PrivateRoomToggle() {
  // `privateToggle` still holds the old value here, so the password object gets the opposite: from
  // false, it is shown and the flag then becomes true.
  SetShown(passwordObject, !privateToggle);
  privateToggle = !privateToggle;
}

void Launcher::OpenRoomBrowser() {
  CloseMenus();
  SetShown(roomBrowserScreen, true);
}

void Launcher::CloseRoomBrowser() { ShowMainMenu(); }

void Launcher::JoinRoomInfoFalse() { SetShown(joinRoomInfoText, false); }

void Launcher::ShowRoomFull() {
  SetShown(joinRoomInfoText, true);
  // Dropping the earlier timer gives the latest notice its full time. At 1.5 s, with a second
  // refusal 1 s after the first, the notice goes at 2.5 s and not at 1.5 s.
  CancelInvoke("JoinRoomInfoFalse");
  Invoke("JoinRoomInfoFalse", joinRoomInfoTime);
}

// Shows the object `loadingText`. The status line that ShowLoading writes is the label
// `loadingtext`, a separate field whose name differs in one capital.
void Launcher::ActivateLoadingText() { SetShown(loadingText, true); }

void Launcher::CloseMenuCanvas() {
  SetShown(menuCanvas, false);
  SetShown(canvas, true);
}

void Launcher::QuitGame() { world().RequestQuit(); }

// The map name goes into the room's properties in CreateRoom, while StartGame loads the level
// given to SetLevelName. Nothing here ties the two together, so a choice of map needs both values
// to agree.
void Launcher::ChangeMapName(const std::string& map) { mapName = map; }

void Launcher::SetLevelName(const std::string& levelName) { levelToPlay = levelName; }

void Launcher::ChangeRegion(const std::string& region) {
  // For this run only: nothing is stored.
  if (net::ServerSettings* settings = RegionSettings(*this, region)) settings->SetFixedRegion(region);
}

// ---- connecting -------------------------------------------------------------------------------

void Launcher::StartOnline() {
  net::NetworkService* s = Service("StartOnline");
  // Without a service the method ends before the canvases are switched, so the offline menu stays
  // on screen.
  if (!s) return;
  SetShown(canvas, false);
  SetShown(menuCanvas, true);
  ShowLoading("Connecting to network");
  // Back from an offline mission, the local room and offline mode give way first.
  if (s->offlineMode()) {
    if (s->InRoom()) s->LeaveRoom();
    s->SetOfflineMode(false);
  }
  // Goes on from wherever the connection already stands: in the lobby or at the master server, the
  // matching callback is run directly instead of connecting again.
  if (s->InLobby()) return OnJoinedLobby();
  if (s->state() == net::ClientState::ConnectedToMaster) return OnConnectedToMaster();
  if (s->state() == net::ClientState::Connecting) return;  // a second click while the first is under way
  const auto* settings = net::ServerSettings::Of(world());
  const std::string region = settings ? settings->fixedRegion() : std::string();
  // Read before the call to tell two refusals apart. If Connect returns false and the count has
  // moved, say from 2 to 3, the message is left to the failure callback; if it is still 2, the
  // message is made here. CreateRoom, QuickJoin and JoinRoom use the same test.
  const uint64_t failures = s->failures();
  if (!s->Connect(gameVersion, region) && s->failures() == failures)
    ShowError(s->state() == net::ClientState::Disconnected
                  ? "This game has no connection to a room server; only offline play is possible."
                  : "The game is still busy with the last connection; try again in a moment.");
}

void Launcher::OnConnectedToMaster() {
  auto* s = net::NetworkService::Of(world());
  if (!s || s->offlineMode()) return;  // the offline path has no lobby
  // Levels follow the master client's load on their own: the service always applies them.
  s->JoinLobby();
  SetText(loadingtext, "Joining Lobby");
}

void Launcher::OnJoinedLobby() {
  // The main menu stays when a usable name is stored. Without a store, a set kHasName or a valid
  // name, the name form replaces it at the end.
  ShowMainMenu();
  auto* s = net::NetworkService::Of(world());
  const SettingsStore* store = SettingsService::StoreOf(world());
  if (store && ReadInt(*store, settings::kHasName) != 0) {
    const std::string stored = ReadString(*store, settings::kPlayerName);
    // An empty result means the name is fine. The stored name passes the same check as a typed
    // one, since a set kHasName does not prove that the name can be used.
    if (!NameProblem(stored, "nick name")) {
      if (s) s->SetNickName(stored);
      return;
    }
    log::Warn("The stored nick name cannot be used; the player is asked for a new one.");
  }
  CloseMenus();
  SetText(nameMessage, {});
  SetShown(nameInputScreen, true);
}

void Launcher::SetNickName() {
  const std::string name = TrimName(nameInput.get() ? nameInput->Text() : std::string());
  // A refusal writes its reason under the form and ends here, so the form stays open and nothing
  // is sent or stored.
  if (auto problem = NameProblem(name, "nick name")) return SetText(nameMessage, *problem);
  if (auto* s = net::NetworkService::Of(world())) s->SetNickName(name);
  if (SettingsStore* store = SettingsService::StoreOf(world())) {
    WriteString(*store, settings::kPlayerName, name);
    // OnJoinedLobby looks at this value first; left at 0, the stored name would be ignored and the
    // form would come up again.
    WriteInt(*store, settings::kHasName, 1);
  }
  ShowMainMenu();
}

void Launcher::Disconnect() {
  CloseMenus();
  // The flag is up just while Disconnect runs: an OnDisconnected called from inside it shows no
  // error, while one that comes later is treated as a lost connection.
  ownDisconnect_ = true;
  if (auto* s = Service("Disconnect")) s->Disconnect();
  ownDisconnect_ = false;
}

void Launcher::OnDisconnected(const std::string& cause) {
  CloseMenuCanvas();
  // A connection the server refused or lost says why; a goodbye of the player's own does not.
  if (!ownDisconnect_) ShowError(cause);
}

// ---- rooms ------------------------------------------------------------------------------------

void Launcher::CreateRoom() {
  const std::string name = TrimName(roomnameInput.get() ? roomnameInput->Text() : std::string());
  if (auto problem = NameProblem(name, "room name")) return SetText(createMessage, *problem);
  std::string password;
  // The password is read just for a private room, so text left in the input cannot lock a public
  // one.
  if (privateToggle) {
    password = passwordInput.get() ? passwordInput->Text() : std::string();
    if (password.empty()) return SetText(createMessage, "A private room needs a password.");
    // The size counts bytes, not letters: in UTF-8 an "é" uses up two.
    if (password.size() > net::limits::kName)
      return SetText(createMessage, fmt::format("A password can be at most {} bytes long.", net::limits::kName));
  }
  net::NetworkService* s = Service("CreateRoom");
  if (!s) return;
  // The character is told before the service is asked, so a refused room does not hold it back.
  // The form checks above do.
  if (SceneObject* swat = swatTrans.get()) swat->SendMethod("GoToEndPos", {}, static_cast<MethodKinds>(MethodKind::Button));
  net::RoomOptions options;
  options.maxPlayers = kRoomPlayers;
  // The map's key goes into the properties with its value and into lobbyKeys by itself, so both
  // places must keep using the same constant.
  options.properties[std::string(kMapKey)] = mapName;
  options.lobbyKeys = {std::string(kMapKey)};
  const uint64_t failures = s->failures();
  if (!s->CreateRoom(name, options, password)) {
    if (s->failures() == failures) OnCreateRoomFailed("the game is not in the lobby.");
    return;
  }
  ShowLoading("Creating Room");
}

void Launcher::OnCreateRoomFailed(const std::string& message) { ShowError("Failed to create room: " + message); }

void Launcher::QuickJoin() {
  net::NetworkService* s = Service("QuickJoin");
  if (!s) return;
  const uint64_t failures = s->failures();
  // Asks for a room under one fixed name with default options: the player limit and the map
  // property that CreateRoom fills in are left as they come.
  if (!s->CreateRoom(kQuickRoom, {})) {
    if (s->failures() == failures) OnCreateRoomFailed("the game is not in the lobby.");
    return;
  }
  ShowLoading("CreatingRoom");
}

void Launcher::JoinRoom(const net::RoomListing& room, std::string_view password, RoomButton* from) {
  // Judged by the listing alone, before the service is asked: 4 members of 4 brings the notice and
  // leaves the present screen open.
  if (room.memberCount >= room.maxPlayers) return ShowRoomFull();
  net::NetworkService* s = Service("JoinRoom");
  if (!s) return;
  const uint64_t failures = s->failures();
  if (!s->JoinRoom(room.name, password)) {
    if (s->failures() == failures) ShowError(fmt::format("Failed to join room: \"{}\" cannot be joined now.", room.name));
    return;
  }
  // Kept until the join ends, so that a wrong password can be shown on the entry it was typed for.
  // OnRoomListUpdate may destroy that entry in the meantime, hence the null test in
  // OnJoinRoomFailed.
  joining_ = from;
  ShowLoading("Joining Room");
}

void Launcher::OnJoinRoomFailed(const std::string& message, net::JoinRefusal refusal) {
  // Taken out and cleared before the refusal is looked at, so that no path leaves an old entry
  // behind for the next join.
  RoomButton* from = joining_.get();
  joining_ = nullptr;
  if (refusal == net::JoinRefusal::Other) return ShowError("Failed to join room: " + message);
  // Back in the lobby's list, with the notice that says why.
  OpenRoomBrowser();
  if (refusal == net::JoinRefusal::WrongPassword && from) return from->ShowWrongPassword();
  ShowRoomFull();
}

void Launcher::OnJoinedRoom() {
  auto* s = net::NetworkService::Of(world());
  if (!s || s->offlineMode()) return;  // the offline room goes straight into its level
  joining_ = nullptr;
  CloseMenus();
  SetShown(roomScreen, true);
  if (const net::Room* room = s->currentRoom()) SetText(roomNameText, room->name);
  ListMembers();
  ShowStartButton();
}

// Called on entering a room and again when the master client changes, so the button appears for
// the new master client without a fresh join.
void Launcher::ShowStartButton() {
  auto* s = net::NetworkService::Of(world());
  SetShown(startButton, s && s->IsMasterClient());
}

// Rebuilds the rows from nothing, because a departure moves the later ones up: when B leaves A, B
// and C, C goes from row 2 to row 1. An arrival needs one more label at the end, so
// OnPlayerEnteredRoom calls AddMemberLabel alone.
void Launcher::ListMembers() {
  DestroyAll(world(), allPlayerNames);
  if (auto* s = net::NetworkService::Of(world()))
    for (const net::MemberInfo& member : s->members()) AddMemberLabel(member);
}

void Launcher::AddMemberLabel(const net::MemberInfo& member) {
  Label* pattern = playerNameLabel.get();
  if (!pattern) return;
  Label* label = AddRow(pattern->gameObject(), allPlayerNames.size(), memberRowOffset).GetComponent<Label>();
  if (!label) return;
  label->text = member.nickName;
  allPlayerNames.emplace_back(label);
}

SceneObject& Launcher::AddRow(const SceneObject& pattern, size_t row, glm::vec2 offset) {
  SceneObject& copy = CloneObject(pattern, pattern.parent());
  copy.SetName(fmt::format("{} {}", pattern.name(), row + 1));  // "Room 1", "Room 2": a path for each
  // The copy starts at the pattern's position, so row 0 lies exactly on it. With an offset of -80,
  // rows 1 and 2 are moved by -80 and -160.
  if (auto* rect = copy.GetComponent<UiRect>()) rect->position += offset * static_cast<float>(row);
  // The patterns are switched off in Awake, so a copy has to be switched on here.
  copy.SetActive(true);
  return copy;
}

void Launcher::OnPlayerEnteredRoom(const net::MemberInfo& member) { AddMemberLabel(member); }

void Launcher::OnPlayerLeftRoom(const net::MemberInfo&) { ListMembers(); }

void Launcher::OnMasterClientSwitched(const net::MemberInfo&) { ShowStartButton(); }

void Launcher::StartGame() {
  net::NetworkService* s = Service("StartGame");
  if (!s || !s->IsMasterClient()) return;
  // The room closes to newcomers: full at its present size, it drops out of every list.
  s->SetRoomState(static_cast<int32_t>(s->members().size()), true, true);
  // The load can end after this menu is gone, so the callback holds a Ref instead of `this`. It
  // also keeps its own copy of the level name, which SetLevelName may change in the meantime. An
  // empty `failure` means success and needs no answer here.
  Ref<Launcher> self(this);
  const std::string level = levelToPlay;
  auto done = [self, level](const std::optional<std::string>& failure) {
    if (Launcher* l = self.get(); l && failure) l->ShowError(fmt::format("\"{}\" could not load: {}", level, *failure));
  };
  if (!s->LoadLevel(levelToPlay, done)) ShowError(fmt::format("\"{}\" could not load: this game has no level loader.", level));
}

void Launcher::LeaveRoom() {
  net::NetworkService* s = Service("LeaveRoom");
  // When the service declines, the present screen stays, rather than a loading screen waiting for
  // an OnLeftRoom that does not come.
  if (!s || !s->LeaveRoom()) return;
  ShowLoading("Leaving Room");
}

void Launcher::OnLeftRoom() {
  auto* s = net::NetworkService::Of(world());
  // StartOnline leaves a local room while offline mode is still on; without this test the main
  // menu could then replace its loading screen.
  if (doNothing || !s || s->offlineMode()) return;
  ShowMainMenu();
}

void Launcher::OnRoomListUpdate(const std::vector<net::RoomListing>& rooms) {
  DestroyAll(world(), allRoomButtons);
  RoomButton* pattern = theRoomButton.get();
  if (!pattern) return;
  pattern->gameObject().SetActive(false);
  for (const net::RoomListing& room : rooms) {
    // A skipped room takes no row, because the row is the number of entries made so far: with B
    // full among A, B and C, C lands on row 1, right under A. A room whose game has started drops
    // out here too, since StartGame lowers its limit to its member count.
    if (room.memberCount == room.maxPlayers || room.removedFromList) continue;
    RoomButton* entry = AddRow(pattern->gameObject(), allRoomButtons.size(), roomRowOffset).GetComponent<RoomButton>();
    if (!entry) continue;
    entry->SetButtonDetails(room);
    allRoomButtons.emplace_back(entry);
  }
}

}  // namespace bl
