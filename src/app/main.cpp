// breachline: the game. It opens a window when there is a display; headless (--headless, or
// without a display) it reads console commands from a script or standard input, writing one
// JSON object per line. The window keeps the console on the same script or standard input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/ClientSession.h"
#include "app/DemoScript.h"
#include "app/WindowRunner.h"
#include "frontend/draw/WorldRenderer.h"
#include "frontend/window/Window.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/Log.h"
#include "platform/net/EnetLink.h"
#include "platform/store/SettingsStore.h"

int main(int argc, char** argv) {
  CLI::App cli{"Breachline, a cooperative tactical police game."};
  bool headless = false;
  std::string script;
  std::string scene;
  std::string dataDir;
  std::string profile{bl::kDefaultProfile};
  std::string gameData = bl::GameDataDir();
  std::string logLevel = "warn";
  uint64_t seed = 1;
  float frameTime = 1.f / 60.f;
  bool host = false;
  uint16_t hostPort = bl::net::kDefaultPort;
  std::string server;
  bool realTime = false;
  int clients = 1;
  cli.add_option("--clients", clients,
                 "Run this many clients in one process on an in-process hub, all in one room, to try the online "
                 "rules without a server; with --host or --server each has a connection of its own to that server "
                 "instead. Client K > 1 uses the profile NAME-K.")
      ->check(CLI::Range(1, bl::ClientSession::kMaxClients));
  cli.add_flag("--realtime", realTime, "Pace headless frames to the clock (on by default with --host or --server).");
  cli.add_flag("--host", host, "Also run a room server in this process, for a game on the local network.");
  cli.add_option("--port", hostPort, "Port of the room server that --host starts; its room worker takes the next one.");
  cli.add_option("--server", server, "Play on this room server (host:port) whatever region is chosen.");
  cli.add_flag("--headless", headless, "Run without a window, driven by console commands.");
  std::string windowSize = "1280x720";
  cli.add_option("--window", windowSize, "Size of the window in pixels, WxH.");
  bool fullscreen = false;
  cli.add_flag("--fullscreen", fullscreen, "Fill the screen instead of opening a window.");
  auto* scriptOption =
      cli.add_option("--script", script, "Read console commands from this file instead of standard input.");
  std::string demo;
  auto* demoOption = cli.add_option("--demo", demo,
                                    "Play the demo script data/demos/NAME.txt and print what happens; without a "
                                    "name, the walk-through.")
                         ->expected(0, 1)
                         ->excludes(scriptOption);
  cli.add_option("--scene", scene, "Start in this scene (a name or build index of data/build.json).");
  cli.add_option("--profile", profile, "Settings profile, so that several clients on one machine keep their own.");
  cli.add_option("--data-dir", dataDir, "Folder of the profiles (default $XDG_DATA_HOME/breachline).");
  cli.add_option("--data", gameData, "Folder of the game's data files.");
  cli.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off.");
  cli.add_option("--seed", seed, "Seed of the world's random source.");
  cli.add_option("--frame-time", frameTime, "Fixed frame time of headless runs, in seconds.")->check(CLI::Range(0.0001f, 1.f));
  CLI11_PARSE(cli, argc, argv);

  auto level = bl::log::ParseLevel(logLevel);
  if (!level) {
    std::cerr << "--log-level must be trace, debug, info, warn, error or off, not \"" << logLevel << "\".\n";
    return 2;
  }
  bl::log::SetLevel(*level);
  if (auto bad = bl::ProfileNameError(profile)) {
    std::cerr << "--profile: " << *bad << '\n';
    return 2;
  }
  if (demoOption->count() > 0) {
    std::string demoError;
    auto path = bl::DemoScript(gameData, demo, demoError);
    if (!path) {
      std::cerr << "--demo: " << demoError << '\n';
      return 2;
    }
    script = path->string();
  }
  bl::frontend::WindowOptions windowOptions;
  windowOptions.fullscreen = fullscreen;
  {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(windowSize.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) {
      std::cerr << "--window takes the size as WxH, such as 1280x720, not \"" << windowSize << "\".\n";
      return 2;
    }
    windowOptions.size = {w, h};
  }
  // The window comes first, so that a machine without a display says so before anything loads.
  std::unique_ptr<bl::frontend::Window> window;
  std::unique_ptr<bl::frontend::WorldRenderer> renderer;
  if (!headless) {
    std::string why;
    if (!bl::frontend::DisplayNamed()) {
      why = "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    } else if ((window = bl::frontend::Window::Open(windowOptions, why))) {
      renderer = bl::frontend::WorldRenderer::Create(gameData, why);
      if (!renderer) window.reset();
    }
    if (!window) std::cerr << "No window: " << why << "; Breachline runs headless with its console.\n";
  }

  bl::SessionOptions options;
  // A demo plays the same every time and never touches the player's stored settings, unless
  // a profile is named.
  const bool demoInMemory = demoOption->count() > 0 && cli.count("--profile") == 0 && cli.count("--data-dir") == 0;
  try {
    if (!demoInMemory) options.profileDir = bl::ResolveDataDir(dataDir);
  } catch (const bl::SettingsPathError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
  options.gameData = gameData;
  options.profile = profile;
  // With a server, each client has a connection of its own to it; without, they share the hub.
  const bool online = host || !server.empty();
  options.clients = online ? 1 : clients;
  options.seed = seed;
  options.frameTime = frameTime;
  options.scene = scene;

  std::string error;
  // One client reaches a room server over ENet; several share the in-process hub instead.
  std::unique_ptr<bl::net::Link> link;
  if (!server.empty()) {
    auto address = bl::net::ParseServerAddress(server, error);
    if (!address) {
      std::cerr << "--server: " << error << '\n';
      return 2;
    }
    link = std::make_unique<bl::net::EnetLink>(*address);
  } else if (clients == 1 && !host) {
    auto regions = bl::net::RegionTable::Load(gameData + "/regions.json", error);
    if (!regions) {
      std::cerr << error << '\n';
      return 1;
    }
    link = std::make_unique<bl::net::EnetLink>(*regions);
  }

  auto session = bl::ClientSession::Start(options, std::move(link), error);
  if (!session) {
    std::cerr << error << '\n';
    return 1;
  }
  if (!server.empty()) {
    auto address = *bl::net::ParseServerAddress(server, error);
    session->SetLinkMaker([address] { return std::make_unique<bl::net::EnetLink>(address); });
  }
  // The room server of --host runs inside the session; the game reaches it over loopback.
  if (host && !session->Host(hostPort, "0.0.0.0", error)) {
    std::cerr << error << '\n';
    return 1;
  }
  for (int k = 2; online && k <= clients; ++k)
    if (!session->AddClient(error)) {
      std::cerr << error << '\n';
      return 1;
    }
  // Online, frames follow the clock so that the server's answers can arrive in between.
  session->SetRealTime(realTime || host || !server.empty());

  std::ifstream in;
  if (!script.empty()) {
    in.open(script);
    if (!in) {
      std::cerr << "The script \"" << script << "\" cannot be read.\n";
      return 1;
    }
  }
  if (window) {
    auto sound = bl::frontend::SoundSystem::Open(gameData);
    bl::WindowRunner runner(*session, *window, *renderer, sound.get());
    runner.Run(script.empty() ? nullptr : &in, script.empty(), std::cout);
    return 0;
  }
  if (script.empty())
    session->RunLive(0, std::cout);  // standard input, the world stepping between lines while online
  else
    session->Run(in, std::cout);
  return 0;
}
