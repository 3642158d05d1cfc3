/*
 * Gives a client's console the commands that drive its world: loading scenes, setting fields,
 * feeding input, working the interface, reading the sound log and making network requests. A
 * handler checks its arguments, calls the system concerned and returns a JSON answer, or throws
 * Console::Error with a sentence for the user. The handlers keep references to the world, and net
 * also to the console, so both must outlive the registrations. Only net calls console.Step, to let
 * time pass while it waits for the server.
 */
#include "app/WorldCommands.h"

#include <fmt/format.h>

#include "app/ClientWorld.h"
#include "app/Console.h"
#include "app/ConsolePaths.h"
#include "platform/audio/AudioLog.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/UiQuery.h"

namespace bl {
namespace {

using Args = Console::Args;
using nlohmann::json;

// A console argument can be JSON of another kind than a string. Dumping it gives back a usable
// word, so a room named 12 arrives as the text "12".
std::string Text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

void Need(const Args& a, size_t min, size_t max, std::string_view usage) {
  if (a.size() < min || a.size() > max) throw Console::Error{fmt::format("Usage: {}", usage)};
}

// Refuses a number in quotes as well. Dumping the value keeps its quotes in the message, as in: X
// must be a number, not "5".
float Float(const json& v, std::string_view what) {
  if (!v.is_number()) throw Console::Error{fmt::format("{} must be a number, not {}.", what, v.dump())};
  return v.get<float>();
}

void Check(const UiResult& r) {
  if (!r) throw Console::Error{r.error};
}

SceneObject& ObjectAt(World& world, const json& path) {
  SceneObject* o = FindConsoleObject(world, Text(path));
  if (!o) throw Console::Error{fmt::format("There is no object \"{}\".", Text(path))};
  return *o;
}

// Passes the console's own path lookup to the query, so a path means the same object to click or
// type as it does to set.
UiQuery Ui(World& world) {
  return UiQuery(world, [&world](std::string_view path) { return FindConsoleObject(world, path); });
}

constexpr std::string_view kNetUsage =
    "net status | offline | connect VERSION REGION | lobby | create NAME [MAXPLAYERS] [PASSWORD] | "
    "join NAME [PASSWORD] | load LEVEL | leave | disconnect";
// A request to the server answers when the server does, or after this much game time.
constexpr float kNetAnswerSeconds = 20.f;

// The states that a net request passes through before its outcome. The handler's wait loop ends as
// soon as this is false, so a state left out would make the command answer too early.
bool Waiting(net::ClientState s) {
  return s == net::ClientState::Connecting || s == net::ClientState::JoiningLobby || s == net::ClientState::Joining ||
         s == net::ClientState::Leaving;
}

const char* StateName(net::ClientState s) {
  switch (s) {
    case net::ClientState::Disconnected: return "disconnected";
    case net::ClientState::Connecting: return "connecting";
    case net::ClientState::ConnectedToMaster: return "connected";
    case net::ClientState::JoiningLobby: return "joining lobby";
    case net::ClientState::InLobby: return "in lobby";
    case net::ClientState::Joining: return "joining room";
    case net::ClientState::InRoom: return "in room";
    case net::ClientState::Leaving: return "leaving room";
  }
  return "?";
}

}  // namespace

void RegisterWorldCommands(Console& console, World& world) {
  console.Register("scene", "scene NAME|INDEX", "Loads a scene of the build list.", [&world](const Args& a) {
    Need(a, 1, 1, "scene NAME|INDEX");
    SceneManager* scenes = SceneManager::Of(world);
    if (!scenes) throw Console::Error{"This world has no scenes."};
    // A whole number picks the scene by index, and everything else by name, as text.
    auto failure = a[0].is_number_integer() ? scenes->LoadScene(a[0].get<int>()) : scenes->LoadScene(Text(a[0]));
    if (failure) throw Console::Error{*failure};
    return json{{"scene", scenes->activeScene()}, {"index", scenes->activeIndex()}, {"objects", world.objectCount()}};
  });
  console.Register("set", "set PATH COMPONENT FIELD VALUE", "Sets a declared field as a scene file would.",
                   [&world](const Args& a) {
                     Need(a, 4, 4, "set PATH COMPONENT FIELD VALUE");
                     SceneObject& o = ObjectAt(world, a[0]);
                     Component* target = nullptr;
                     // The loop does not stop at a match, so of two live components with the same
                     // type name the later one in the list is set.
                     for (const auto& c : o.components())
                       if (!c->destroyed() && c->type().name() == Text(a[1])) target = c.get();
                     if (!target)
                       throw Console::Error{fmt::format("\"{}\" has no {} component.", o.path(), Text(a[1]))};
                     SceneManager* scenes = SceneManager::Of(world);
                     // A world without a scene manager still gets a loader, made for this one
                     // call. The value goes on as JSON, not through Text, so a number or a list
                     // keeps its type.
                     SceneLoader fallback(world);
                     SceneLoader& loader = scenes ? scenes->loader() : fallback;
                     if (auto failure = loader.SetField(*target, Text(a[2]), a[3])) throw Console::Error{*failure};
                     return json{{"ok", true}};
                   });

  // Looks the input up at each use. The handlers below copy this lambda, since it is gone once
  // this function returns.
  auto input = [&world]() -> Input& { return Input::Of(world); };
  console.Register("key", "key press|release|tap NAME", "Presses, releases or taps a key or mouse button.",
                   [input](const Args& a) {
                     Need(a, 2, 2, "key press|release|tap NAME");
                     std::string op = Text(a[0]), name = Text(a[1]);
                     // A tap presses and releases with no step between. The && skips the release
                     // when the press was refused, and an unknown word throws from inside the
                     // expression.
                     bool ok = op == "press"     ? input().PressKey(name)
                               : op == "release" ? input().ReleaseKey(name)
                               : op == "tap"     ? input().PressKey(name) && input().ReleaseKey(name)
                                                 : throw Console::Error{"Usage: key press|release|tap NAME"};
                     if (!ok) throw Console::Error{fmt::format("There is no key \"{}\".", name)};
                     return json{{"key", name}};
                   });
  console.Register("axis", "axis NAME VALUE", "Sets a raw axis (Horizontal, Vertical, Mouse X, Mouse Y).",
                   [input](const Args& a) {
                     Need(a, 2, 2, "axis NAME VALUE");
                     if (!input().SetAxis(Text(a[0]), Float(a[1], "VALUE")))
                       throw Console::Error{fmt::format("There is no axis \"{}\".", Text(a[0]))};
                     // Echoes the argument as given: 0.1 taken through float would come back as
                     // 0.10000000149011612.
                     return json{{"axis", Text(a[0])}, {"value", a[1]}};
                   });
  console.Register("touch", "touch begin|move ID X Y | touch end|cancel ID", "Touches the screen (pixels, y up).",
                   [input](const Args& a) {
                     Need(a, 2, 4, "touch begin|move ID X Y | touch end|cancel ID");
                     std::string op = Text(a[0]);
                     if (!a[1].is_number_integer()) throw Console::Error{"ID must be a whole number."};
                     int32_t id = a[1].get<int32_t>();
                     bool ok;
                     if (op == "begin" || op == "move") {
                       // The first check lets both forms in; this one makes sure a[2] and a[3]
                       // exist before they are read.
                       Need(a, 4, 4, "touch begin|move ID X Y");
                       glm::vec2 at(Float(a[2], "X"), Float(a[3], "Y"));
                       ok = op == "begin" ? input().BeginTouch(id, at) : input().MoveTouch(id, at);
                     } else if (op == "end" || op == "cancel") {
                       ok = op == "end" ? input().EndTouch(id) : input().CancelTouch(id);
                     } else {
                       throw Console::Error{"Usage: touch begin|move ID X Y | touch end|cancel ID"};
                     }
                     if (!ok) throw Console::Error{fmt::format("Touch {} cannot {} now.", id, op)};
                     return json{{"touch", id}};
                   });

  console.Register("click", "click PATH", "Clicks an interface button.", [&world](const Args& a) {
    Need(a, 1, 1, "click PATH");
    UiResult r = Ui(world).ClickButton(Text(a[0]));
    Check(r);
    return json{{"clicked", Text(a[0])}};
  });
  console.Register("toggle", "toggle PATH", "Flips an interface toggle.", [&world](const Args& a) {
    Need(a, 1, 1, "toggle PATH");
    Check(Ui(world).ClickToggle(Text(a[0])));
    return json{{"toggled", Text(a[0])}};
  });
  console.Register("slider", "slider PATH VALUE", "Moves an interface slider.", [&world](const Args& a) {
    Need(a, 2, 2, "slider PATH VALUE");
    Check(Ui(world).SetSlider(Text(a[0]), Float(a[1], "VALUE")));
    return json{{"slider", Text(a[0])}};
  });
  // The answer never repeats the text: it may be a password.
  console.Register("type", "type PATH TEXT", "Types into a text input.", [&world](const Args& a) {
    Need(a, 2, 2, "type PATH TEXT");
    Check(Ui(world).SetText(Text(a[0]), Text(a[1])));
    return json{{"typed", Text(a[0])}};
  });
  console.Register("labels", "labels", "Lists the labels on screen.", [&world](const Args&) {
    json list = json::array();
    for (const auto& l : Ui(world).VisibleLabels()) list.push_back({{"path", l.path}, {"text", l.text}});
    return list;
  });
  console.Register("audio", "audio [SINCE]", "Lists the sounds played (all kept, or from entry SINCE on).",
                   [&world](const Args& a) {
                     Need(a, 0, 1, "audio [SINCE]");
                     uint64_t since = 0;
                     if (!a.empty()) {
                       // The sign is tested as a signed number first, because -1 read as uint64_t
                       // would become 18446744073709551615 and pass for a valid entry.
                       if (!a[0].is_number_integer() || a[0].get<int64_t>() < 0)
                         throw Console::Error{"SINCE must be a whole number of 0 or more."};
                       since = a[0].get<uint64_t>();
                     }
                     AudioLog& log = AudioLog::Of(world);
                     json list = json::array();
                     for (const auto& e : log.Since(since)) list.push_back(AudioLog::ToJson(e));
                     return json{{"total", log.totalCount()}, {"sounds", list}};
                   });
  console.Register("urls", "urls", "Lists the web pages the game asked to open.", [input](const Args&) {
    return json(input().openedUrls());
  });

  auto service = [&world]() -> net::NetworkService& {
    net::NetworkService* s = net::NetworkService::Of(world);
    if (!s) throw Console::Error{"This world has no network service."};
    return *s;
  };
  console.Register(
      "net", std::string(kNetUsage), "Drives the network service; a request waits for the server's answer.",
      [&world, &console, service](const Args& a) {
        Need(a, 1, 4, kNetUsage);
        net::NetworkService& s = service();
        const std::string op = Text(a[0]);
        // Taken before the request, because a call may fail before it returns. Comparing counts
        // tells a new failure from an old one whose text may still be in lastError.
        const uint64_t failuresBefore = s.failures();
        bool ok = true;
        std::string what = op;  // for the sentence of a refusal
        // Where a branch tests the argument count, a wrong count falls through to the usage error
        // at the end: "net connect EU" has two arguments instead of three. In the lobby branch the
        // comma runs both assignments.
        if (op == "offline") ok = s.SetOfflineMode(true);
        else if (op == "connect" && a.size() == 3) ok = s.Connect(Text(a[1]), Text(a[2]));
        else if (op == "lobby" && a.size() == 1) ok = s.JoinLobby(), what = "join the lobby";
        else if (op == "create" && a.size() >= 2) {
          net::RoomOptions options;
          if (a.size() >= 3) {
            // The password comes fourth, so it needs MAXPLAYERS before it: "net create Alpha
            // secret" is refused here. Without the argument, maxPlayers keeps the default of
            // RoomOptions.
            if (!a[2].is_number_integer()) throw Console::Error{"MAXPLAYERS must be a whole number."};
            options.maxPlayers = a[2].get<int32_t>();
          }
          ok = s.CreateRoom(Text(a[1]), options, a.size() == 4 ? Text(a[3]) : "");
          what = fmt::format("create the room \"{}\"", Text(a[1]));
        } else if (op == "join" && (a.size() == 2 || a.size() == 3)) {
          ok = s.JoinRoom(Text(a[1]), a.size() == 3 ? Text(a[2]) : "");
          what = fmt::format("join the room \"{}\"", Text(a[1]));
        } else if (op == "load" && a.size() == 2) {
          // Checked here, so that a bad name never reaches the room and every member's log.
          SceneManager* scenes = SceneManager::Of(world);
          if (!scenes) throw Console::Error{"This world has no scenes."};
          std::string error;
          auto level = BuildSceneName(*scenes, Text(a[1]), error);
          if (!level) throw Console::Error{error};
          if (!s.IsMasterClient())
            throw Console::Error{fmt::format(
                "Only the master client of a room loads its level, and this client is not one ({}).", StateName(s.state()))};
          std::optional<std::string> failure;
          // LoadLevel must run before failure is read, which the left-to-right order of ||
          // ensures. The callback writes to a local, so it has to run before this branch ends. A
          // false result without a text is reported as a missing level loader.
          if (!s.LoadLevel(*level, [&failure](const auto& f) { failure = f; }) || failure)
            throw Console::Error{fmt::format("The level \"{}\" did not load: {}", *level,
                                             failure.value_or("this world has no level loader."))};
        } else if (op == "leave" && a.size() == 1) ok = s.LeaveRoom();
        else if (op == "disconnect" && a.size() == 1) s.Disconnect();
        else if (op != "status" || a.size() != 1) throw Console::Error{fmt::format("Usage: {}", kNetUsage)};
        // A refusal that counted no failure is reported here with the current state. If the count
        // rose, the check after the wait reports it with the text of lastError instead.
        if (!ok && s.failures() == failuresBefore)
          throw Console::Error{fmt::format("The network service cannot {} now ({}).", op, StateName(s.state()))};
        // The server's answer, or its silence, decides.
        const double deadline = world.time().unscaledTime + kNetAnswerSeconds;
        while (Waiting(s.state()) && world.time().unscaledTime < deadline) console.Step();
        if (s.failures() != failuresBefore)
          throw Console::Error{fmt::format("Could not {}: {}", what, s.lastError())};
        if (Waiting(s.state()))
          throw Console::Error{fmt::format("The server gave no answer in {:.0f} s ({}).", kNetAnswerSeconds,
                                           StateName(s.state()))};
        // Built after the wait, so state and members show the outcome and not the moment of the
        // request.
        json members = json::array();
        for (const auto& m : s.members()) members.push_back({{"actor", m.actor}, {"nickName", m.nickName}});
        json answer{{"state", StateName(s.state())}, {"offline", s.offlineMode()}, {"members", members},
                    {"nickName", s.nickName()}};
        if (!s.lastError().empty()) answer["lastError"] = s.lastError();
        // When currentRoom is null the answer simply has no "room" entry.
        if (const net::Room* room = s.currentRoom())
          answer["room"] = {{"name", room->name}, {"master", s.masterActor()}, {"localActor", s.localActor()},
                            {"level", room->level}, {"private", room->isPrivate}};
        return answer;
      });
}

}  // namespace bl
