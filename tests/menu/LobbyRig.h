#pragma once
// Players in the menu scene on the in-process hub, each a whole client world with its own
// stored settings, driven through the lobby's buttons and fields as clicks would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ClientWorld.h"
#include "core/SettingsService.h"
#include "menu/Launcher.h"
#include "menu/RoomButton.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/Hub.h"
#include "platform/net/NetworkService.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/UiQuery.h"

namespace bl::test {

inline constexpr std::string_view kLobby = "LobbyScreen/Online/";

class LobbyRig {
 public:
  // A client in the menu scene; `store` keeps a profile across several of them.
  World& AddPlayer(SettingsStore* store = nullptr) {
    if (!store) {
      stores_.push_back(std::make_unique<SettingsStore>());
      store = stores_.back().get();
    }
    std::string error;
    ClientOptions options;
    options.dataDir = GameDataDir();
    options.store = store;
    options.world.name = "P" + std::to_string(players_.size() + 1);
    World* world = hub_.AddClient([&](std::unique_ptr<net::Link> link) { return MakeClientWorld(options, std::move(link), error); });
    EXPECT_TRUE(world) << error;
    if (!world) throw std::runtime_error(error);
    auto failure = SceneManager::Of(*world)->LoadScene(0);
    EXPECT_FALSE(failure) << *failure;
    players_.push_back(world);
    hub_.Step();
    return *world;
  }
  static SettingsStore& StoreOf(World& w) { return *SettingsService::StoreOf(w); }

  bool PumpUntil(const std::function<bool()>& done, int frames = 300) {
    for (int f = 0; f < frames && !done(); ++f) hub_.Step();
    return done();
  }
  void Frames(int n) {
    for (int f = 0; f < n; ++f) hub_.Step();
  }

  // The connection dies without a goodbye.
  void Drop(World& w) { hub_.Drop(w); }

  static net::NetworkService& Service(World& w) { return *net::NetworkService::Of(w); }
  static Launcher& LauncherOf(World& w) { return *Launcher::instance(w); }
  static void Click(World& w, std::string_view path) {
    UiResult r = UiQuery(w).ClickButton(path);
    ASSERT_TRUE(r) << r.error;
  }
  static void Type(World& w, std::string_view path, std::string text) {
    UiResult r = UiQuery(w).SetText(path, std::move(text));
    ASSERT_TRUE(r) << r.error;
  }
  static bool Shown(World& w, std::string_view path) {
    SceneObject* o = w.FindAny(path);
    return o && o->activeInHierarchy();
  }
  static std::string Text(World& w, std::string_view path) {
    SceneObject* o = w.FindAny(path);
    const Label* l = o ? o->GetComponent<Label>() : nullptr;
    return l ? l->text : "<no label>";
  }

  // Online with a name, in the lobby: the path a player clicks.
  void GoOnline(World& w, const std::string& nick) {
    Click(w, "Canvas/PlayOnline");
    ASSERT_TRUE(PumpUntil([&] { return Service(w).InLobby(); }));
    if (Shown(w, std::string(kLobby) + "NameInput")) {
      Type(w, std::string(kLobby) + "NameInput/Name", nick);
      Click(w, std::string(kLobby) + "NameInput/Confirm");
    }
    ASSERT_TRUE(Shown(w, std::string(kLobby) + "MenuButtons"));
  }
  // Creates a room through the form; a password makes it private.
  void CreateRoom(World& w, const std::string& name, const std::string& password = {}) {
    Click(w, std::string(kLobby) + "MenuButtons/CreateRoom");
    Type(w, std::string(kLobby) + "CreateRoomPanel/RoomName", name);
    if (!password.empty()) {
      Click(w, std::string(kLobby) + "CreateRoomPanel/Private");
      Type(w, std::string(kLobby) + "CreateRoomPanel/PasswordObject/Password", password);
    }
    Click(w, std::string(kLobby) + "CreateRoomPanel/Create");
  }
  // The room entries the lobby shows, by room name.
  static std::vector<std::string> ListedRooms(World& w) {
    std::vector<std::string> names;
    for (const Ref<RoomButton>& entry : LauncherOf(w).allRoomButtons)
      if (RoomButton* b = entry.get(); b && b->gameObject().activeSelf()) names.push_back(b->buttonText->text);
    return names;
  }
  static RoomButton* EntryOf(World& w, const std::string& room) {
    for (const Ref<RoomButton>& entry : LauncherOf(w).allRoomButtons)
      if (RoomButton* b = entry.get(); b && b->info.name == room) return b;
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<SettingsStore>> stores_;  // outlive the worlds the hub holds
  net::Hub hub_;
  std::vector<World*> players_;
};

}  // namespace bl::test
