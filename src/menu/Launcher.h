#pragma once
// The menu's lobby controller: takes the player online (connect, lobby, nick name), creates
// public and private rooms of four, lists the open rooms, joins one, shows the members and
// lets the master client start the chosen level for the whole room. The loading screen's
// status line says what the service is doing; every refusal the service reports ends on the
// error screen with its sentence, except a full room and a wrong password, which the lobby
// answers with its own notices.
//
// `menuCanvas` is the online layer and `canvas` the offline menu: going online shows the one
// in place of the other, a disconnection the other way round. The service settings record is
// the world's net::ServerSettings, which outlives the menu scene.
#include <string>
#include <vector>

#include "platform/engine/World.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/net/NetworkService.h"

namespace bl {

class RoomButton;

class Launcher : public Component, public net::NetworkCallbacks {
  BL_COMPONENT(Launcher, Component)
 public:
  static Launcher* instance(const World& world) { return world.GetInstance<Launcher>(); }
  static void DeclareMethods(MethodRegistrar<Launcher>& m);
  void Visit(FieldVisitor& v) override;

  // Buttons.
  void StartOnline();
  void SetNickName();
  void OpenRoomCreate();
  void PrivateRoomToggle();
  void ChangeMapName(const std::string& map);
  void SetLevelName(const std::string& levelName);
  void CreateRoom();
  void CloseErrorScreen();
  void QuickJoin();
  void StartGame();
  void LeaveRoom();
  void OpenRoomBrowser();
  void CloseRoomBrowser();
  void JoinRoomInfoFalse();
  void ChangeRegion(const std::string& region);
  void ActivateLoadingText();
  void Disconnect();
  void CloseMenuCanvas();
  void QuitGame();
  void CloseMenus();

  // From a room entry: joins when the room has space, else the full-room notice. `from` is
  // the entry, which shows the wrong-password notice should the server say so.
  void JoinRoom(const net::RoomListing& room, std::string_view password = {}, RoomButton* from = nullptr);

  // Service callbacks.
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnRoomListUpdate(const std::vector<net::RoomListing>& rooms) override;
  void OnJoinedRoom() override;
  void OnCreateRoomFailed(const std::string& message) override;
  void OnJoinRoomFailed(const std::string& message, net::JoinRefusal refusal) override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(const net::MemberInfo& member) override;
  void OnPlayerLeftRoom(const net::MemberInfo& member) override;
  void OnMasterClientSwitched(const net::MemberInfo& member) override;
  void OnDisconnected(const std::string& cause) override;

  Ref<SceneObject> loadingScreen, menuButtons;
  Ref<Label> loadingtext;
  Ref<SceneObject> createRoomPanel;
  Ref<TextInput> roomnameInput, passwordInput;
  Ref<SceneObject> roomScreen;
  Ref<Label> roomNameText;
  Ref<Label> playerNameLabel;
  Ref<SceneObject> errorScreen;
  Ref<Label> errortext;
  Ref<SceneObject> roomBrowserScreen;
  Ref<RoomButton> theRoomButton;
  std::vector<Ref<RoomButton>> allRoomButtons;
  std::vector<Ref<Label>> allPlayerNames;
  Ref<SceneObject> nameInputScreen;
  Ref<TextInput> nameInput;
  std::string levelToPlay;
  Ref<SceneObject> startButton;
  bool doNothing = false;
  std::string gameVersion;
  Ref<SceneObject> joinRoomInfoText;
  Ref<SceneObject> loadingText;
  Ref<SceneObject> passwordObject;
  bool privateToggle = false;
  Ref<SceneObject> menuCanvas, canvas;
  std::string mapName = "SUBURBAN HOUSE";
  Ref<SceneObject> swatTrans;  // the menu character; told "GoToEndPos" when a room is made
  // Why a typed nick name or room form was refused, under the form.
  Ref<Label> nameMessage, createMessage;
  float joinRoomInfoTime = 1.5f;
  // Where each copy of the two patterns goes, row by row from the pattern's own place.
  glm::vec2 roomRowOffset{0.f, -80.f};
  glm::vec2 memberRowOffset{0.f, -44.f};

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  net::NetworkService* Service(const char* operation) const;
  void ShowLoading(const std::string& status);
  void ShowError(const std::string& text);
  void ShowMainMenu();
  // The full-room notice, for joinRoomInfoTime seconds.
  void ShowRoomFull();
  void ListMembers();
  void AddMemberLabel(const net::MemberInfo& member);
  void ShowStartButton();

  // A copy of a pattern's object as row `row` (from 0) of its list, shown, named after the
  // pattern and the row's number from 1.
  SceneObject& AddRow(const SceneObject& pattern, size_t row, glm::vec2 offset);

  net::Subscription subscription_;
  bool ownDisconnect_ = false;  // the player's own goodbye needs no error screen
  Ref<RoomButton> joining_;  // the entry of the join under way
};

}  // namespace bl
