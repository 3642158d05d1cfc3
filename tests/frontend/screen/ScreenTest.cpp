// The real window on Mesa's software OpenGL under Xvfb (the test command starts xvfb-run):
// what a player sees, measured in regions of screenshots taken with the console's
// "screenshot" command. Regions are fractions of the picture from its top-left corner.
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stb/stb_image.h>

#include "ai/AI.h"
#include "app/ClientSession.h"
#include "app/WindowRunner.h"
#include "frontend/draw/SurfaceColors.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneManager.h"
#include "platform/anim/Animator.h"
#include "platform/input/Input.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "support/TempDir.h"

namespace bl {
namespace {

struct Region {
  float x0, y0, x1, y1;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<glm::vec3> pixels;  // 0 to 1, rows from the top

  template <class F>
  void Each(Region r, F&& f) const {
    for (int y = static_cast<int>(r.y0 * height); y < static_cast<int>(r.y1 * height); ++y)
      for (int x = static_cast<int>(r.x0 * width); x < static_cast<int>(r.x1 * width); ++x)
        f(pixels[static_cast<size_t>(y) * width + x]);
  }
  glm::vec3 Mean(Region r) const {
    glm::vec3 sum(0.f);
    int n = 0;
    Each(r, [&](glm::vec3 p) { sum += p, ++n; });
    return n ? sum / static_cast<float>(n) : sum;
  }
  // The share of pixels in the interface's accent colour (an orange).
  float OrangeShare(Region r) const {
    int orange = 0, n = 0;
    Each(r, [&](glm::vec3 p) { orange += p.r > 0.6f && p.b < 0.35f && p.r > p.g, ++n; });
    return n ? static_cast<float>(orange) / static_cast<float>(n) : 0.f;
  }
  // The share of pixels brighter than `level` in every channel.
  float BrightShare(Region r, float level) const {
    int bright = 0, n = 0;
    Each(r, [&](glm::vec3 p) { bright += glm::all(glm::greaterThan(p, glm::vec3(level))), ++n; });
    return n ? static_cast<float>(bright) / static_cast<float>(n) : 0.f;
  }
};

glm::vec3 Chroma(glm::vec3 c) { return c / std::max(c.r + c.g + c.b, 1e-4f); }
float Luma(glm::vec3 c) { return glm::dot(c, glm::vec3(0.299f, 0.587f, 0.114f)); }
float Redness(glm::vec3 c) { return c.r - (c.g + c.b) * 0.5f; }

struct Screen : ::testing::Test {
  static constexpr glm::ivec2 kPixels{640, 360};

  void Start(const std::string& scene = {}) {
    std::string error;
    window = frontend::Window::Open({kPixels, false, "Breachline test"}, error);
    ASSERT_TRUE(window) << error << " The window tests need a display: they run under xvfb-run.";
    renderer = frontend::WorldRenderer::Create(GameDataDir(), error);
    ASSERT_TRUE(renderer) << error;
    SessionOptions options;
    options.scene = scene;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    runner = std::make_unique<WindowRunner>(*session, *window, *renderer, nullptr);
    // Console frames pace themselves in real time in the window; tests need not wait.
    session->SetRealTime(false);
    Run("frames 2");
    // The first start asks for a server region over the menu; these tests come after that choice.
    if (scene.empty()) Run("click LobbyScreen/RegionPanel/Local");
  }
  World& world() { return session->world(1); }
  nlohmann::json Run(const std::string& line) {
    auto answer = runner->Execute(line);
    EXPECT_TRUE(answer && (*answer)["ok"] == true) << line << ": " << (answer ? answer->dump() : "no answer");
    return answer ? *answer : nlohmann::json();
  }
  Picture Shot() {
    const auto file = dir / ("shot" + std::to_string(shots++) + ".png");
    Run("screenshot \"" + file.string() + "\"");
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
    EXPECT_TRUE(data) << "the screenshot " << file << " is no PNG";
    if (!data) return p;
    for (int i = 0; i < p.width * p.height; ++i)
      p.pixels.emplace_back(data[i * 3] / 255.f, data[i * 3 + 1] / 255.f, data[i * 3 + 2] / 255.f);
    stbi_image_free(data);
    return p;
  }
  // A camera of its own, above every other, 2.4 m in front of the house's front wall between
  // the living room and the bedroom windows, looking at it; a door stands 0.2 m before it.
  void LookAtTheFrontWall() {
    SceneObject& eye = world().CreateObject("TestEye");
    eye.transform().SetPosition({6.05f, 1.5f, -9.5f});
    auto& camera = eye.AddComponent<Camera>();
    camera.depth = 100.f;
    SceneObject& door = world().CreateObject("TestDoor");
    door.transform().SetPosition({6.55f, 0.f, -7.3f});  // the hinge: the leaf spans 5.55 to 6.55
    door.AddComponent<MeshRenderer>().mesh = "door_leaf";
  }

  test::TempDir dir;
  int shots = 0;
  std::unique_ptr<frontend::Window> window;
  std::unique_ptr<frontend::WorldRenderer> renderer;
  std::unique_ptr<ClientSession> session;
  std::unique_ptr<WindowRunner> runner;
};

// A left click at a point of the interface, in its 1920 x 1080 units from the bottom-left.
void ClickAt(glm::vec2 units, glm::ivec2 pixels) {
  const float scale = static_cast<float>(pixels.y) / 1080.f;
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>((units.x - (1920.f - pixels.x / scale) * 0.5f) * scale);
    e.button.y = static_cast<int>(static_cast<float>(pixels.y) - units.y * scale);
    SDL_PushEvent(&e);
  }
}

// The title's rectangle, and a band under the buttons where the menu has nothing.
constexpr Region kTitle{0.27f, 0.31f, 0.73f, 0.43f};
constexpr Region kEmpty{0.3f, 0.75f, 0.7f, 0.85f};
// The settings screen: under each tab's caption, the detail density slider's filled part, and the sky
// above the menu's title.
constexpr Region kGameMark{0.37f, 0.16f, 0.48f, 0.2f};
constexpr Region kControlsMark{0.52f, 0.16f, 0.63f, 0.2f};
constexpr Region kDensitySlider{0.5f, 0.53f, 0.62f, 0.58f};
constexpr Region kSky{0.02f, 0.02f, 0.2f, 0.1f};

TEST_F(Screen, TheMenuShowsItsTitleAndALabelChangeShows) {
  Start();
  Picture menu = Shot();
  ASSERT_EQ(menu.width, kPixels.x);
  EXPECT_GT(menu.BrightShare(kTitle, 0.6f), 0.08f) << "no title text: the font or the interface pass draws nothing";
  EXPECT_EQ(menu.BrightShare(kEmpty, 0.6f), 0.f) << "text where the menu has none";
  Run("set Canvas/Title Label text \"\"");
  EXPECT_EQ(Shot().BrightShare(kTitle, 0.6f), 0.f) << "an emptied label still shows";
  Run("set Canvas/Title Label text \"READY\"");
  const float ready = Shot().BrightShare(kTitle, 0.6f);
  EXPECT_GT(ready, 0.02f) << "the new text does not show";
  EXPECT_LT(ready, menu.BrightShare(kTitle, 0.6f)) << "five letters cover less than ten";
}

TEST_F(Screen, AMouseClickOnPlayOfflineStartsTheMission) {
  Start();
  ClickAt({960.f, 500.f}, kPixels);  // PLAY OFFLINE's centre
  Run("frames 30");
  EXPECT_EQ(SceneManager::Of(world())->activeScene(), "SUBURBAN HOUSE") << "the click did not reach the button";
}

// The room list's first two rows, the private mark at the first row's right end, and the
// header above the rows.
constexpr Region kFirstRow{0.22f, 0.29f, 0.7f, 0.34f};
constexpr Region kSecondRow{0.22f, 0.37f, 0.78f, 0.42f};
constexpr Region kPrivateMark{0.72f, 0.29f, 0.78f, 0.34f};

TEST_F(Screen, TheLobbyListsARoomOfAnotherPlayerMarkedPrivate) {
  Start();
  // A server in the game; a second player makes a private room, the first looks for rooms.
  Run("host");
  Run("client add");
  for (const char* line : {"click LobbyScreen/RegionPanel/Local", "click Canvas/PlayOnline",
                           "waitfor LobbyScreen/Online/NameInput 5", "type LobbyScreen/Online/NameInput/Name Bravo",
                           "click LobbyScreen/Online/NameInput/Confirm", "click LobbyScreen/Online/MenuButtons/CreateRoom",
                           "type LobbyScreen/Online/CreateRoomPanel/RoomName Den",
                           "click LobbyScreen/Online/CreateRoomPanel/Private",
                           "type LobbyScreen/Online/CreateRoomPanel/PasswordObject/Password breach",
                           "click LobbyScreen/Online/CreateRoomPanel/Create", "waitfor LobbyScreen/Online/RoomScreen 5",
                           "client 1", "click Canvas/PlayOnline", "waitfor LobbyScreen/Online/NameInput 5",
                           "type LobbyScreen/Online/NameInput/Name Alpha", "click LobbyScreen/Online/NameInput/Confirm",
                           "click LobbyScreen/Online/MenuButtons/FindRoom",
                           "waitfor \"LobbyScreen/Online/RoomBrowser/Rooms/Room 1\" 5"})
    Run(line);
  session->SetRealTime(false);
  const Picture lobby = Shot();
  EXPECT_GT(lobby.BrightShare(kFirstRow, 0.6f), 0.005f) << "no room name, members or map in the first row";
  EXPECT_EQ(lobby.BrightShare(kSecondRow, 0.6f), 0.f) << "a second row for a single room";
  int amber = 0;
  lobby.Each(kPrivateMark, [&](glm::vec3 p) { amber += p.r - p.b > 0.2f; });
  EXPECT_GT(amber, 10) << "the private mark's amber is missing";
}

TEST_F(Screen, TheSettingsScreenOpensByClicksAndEachTabShowsItsOwnControls) {
  Start();
  const Picture menu = Shot();
  ClickAt({160.f, 160.f}, kPixels);  // SETTINGS, under the loadout and gear buttons
  Run("frames 2");
  SceneObject* panel = world().FindAny("SettingsScreen/Panel");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->activeInHierarchy()) << "the click did not reach the settings button";
  const Picture game = Shot();
  EXPECT_LT(game.BrightShare(kTitle, 0.6f), 0.5f * menu.BrightShare(kTitle, 0.6f)) << "the menu shows through";
  EXPECT_GT(Luma(menu.Mean(kSky)), Luma(game.Mean(kSky)) + 0.01f) << "the panel does not cover the view";
  EXPECT_GT(game.OrangeShare(kGameMark), 0.1f) << "no mark under the GAME tab";
  EXPECT_EQ(game.OrangeShare(kControlsMark), 0.f);
  EXPECT_GT(game.OrangeShare(kDensitySlider), 0.05f) << "the detail density slider is not drawn";

  ClickAt({960.f + 140.f, 1080.f - 170.f}, kPixels);  // CONTROLS
  Run("frames 2");
  const Picture controls = Shot();
  EXPECT_GT(controls.OrangeShare(kControlsMark), 0.1f) << "the mark did not move";
  EXPECT_EQ(controls.OrangeShare(kGameMark), 0.f);
  EXPECT_EQ(controls.OrangeShare(kDensitySlider), 0.f) << "the game tab still shows";
}

// Wall and door: the walls' plaster colour from data/surfaces.json, lit by the sun.
constexpr Region kWallAboveDoor{0.4f, 0.04f, 0.6f, 0.16f};
constexpr Region kDoorLeaf{0.45f, 0.45f, 0.55f, 0.7f};

TEST_F(Screen, AFixedCameraInTheHouseSeesTheWallInItsColourAndADoorBeforeIt) {
  Start("SUBURBAN HOUSE");
  LookAtTheFrontWall();
  const Picture p = Shot();
  std::string error;
  auto surfaces = frontend::SurfaceColors::Load(std::filesystem::path(GameDataDir()) / "surfaces.json", error);
  ASSERT_TRUE(surfaces) << error;
  const glm::vec3 plaster(*surfaces->Find("Wall", "concrete"));
  const glm::vec3 wall = p.Mean(kWallAboveDoor), door = p.Mean(kDoorLeaf);
  // Light changes how bright the wall is, not its hue.
  EXPECT_LT(glm::length(Chroma(wall) - Chroma(plaster)), 0.03f) << "the wall is not plaster-coloured";
  EXPECT_GT(Luma(wall), 0.4f * Luma(plaster)) << "the wall is not lit";
  EXPECT_LT(Luma(wall), 1.3f * Luma(plaster));
  EXPECT_GT(door.r, door.g) << "no brown door leaf before the wall";
  EXPECT_GT(door.g, door.b);
  EXPECT_LT(Luma(door), 0.8f * Luma(wall));
}

constexpr Region kMiddle{0.3f, 0.3f, 0.6f, 0.6f};

TEST_F(Screen, TheFlashWhiteOutTurnsTheFrameWhite) {
  Start("SUBURBAN HOUSE");
  LookAtTheFrontWall();
  EXPECT_LT(Luma(Shot().Mean(kMiddle)), 0.8f);
  SceneObject* flash = world().FindAny("PostEffectsFlash");
  ASSERT_NE(flash, nullptr);
  flash->SetActive(true);
  const glm::vec3 flashed = Shot().Mean(kMiddle);
  EXPECT_GT(std::min({flashed.r, flashed.g, flashed.b}), 0.9f) << "the flash's volume does not white the picture out";
}

// The left edge, clear of the touch buttons, and the middle of the view.
constexpr Region kLeftEdge{0.f, 0.2f, 0.04f, 0.4f};

TEST_F(Screen, TheBloodOverlayReddensTheEdgesNotTheMiddle) {
  Start("SUBURBAN HOUSE");
  LookAtTheFrontWall();
  const Picture before = Shot();
  Run("call Player TakeDamage 10");
  const Picture after = Shot();
  EXPECT_GT(Redness(after.Mean(kLeftEdge)) - Redness(before.Mean(kLeftEdge)), 0.15f) << "a wound shows no blood";
  EXPECT_LT(std::abs(Redness(after.Mean(kMiddle)) - Redness(before.Mean(kMiddle))), 0.05f)
      << "the blood covers the view";
}

TEST_F(Screen, EscapeInTheLevelFreesTheCursorAndOpensThePausePanel) {
  Start("SUBURBAN HOUSE");
  Input& input = Input::Of(world());
  input.SetCursorLockState(CursorLockMode::Locked);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  SDL_PushEvent(&e);
  Run("frames 2");
  EXPECT_EQ(input.cursorLockState(), CursorLockMode::None);
  SceneObject* panel = world().FindAny("Player/PlayerUI/Pause/Panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->activeInHierarchy()) << "Escape does not open the player's pause panel";
  EXPECT_EQ(world().time().timeScale, 0.f);
  Run("click Player/PlayerUI/Pause/Panel/Resume");
  EXPECT_FALSE(panel->activeInHierarchy());
  EXPECT_EQ(world().time().timeScale, 1.f);
}

// The living room's suspect, taken out of his state machine and stood on the front lawn facing
// a camera of the test's own 3.5 m away, so that only his animator poses him.
struct PosedHostile {
  SceneObject* hostile = nullptr;
  Camera* camera = nullptr;
  Animator* animator = nullptr;
};

PosedHostile StandOnTheLawn(World& world) {
  PosedHostile out;
  out.hostile = world.Find("Hostiles/HostileSpot5/Hostile");
  if (!out.hostile) return out;
  out.hostile->GetComponent<AI>()->SetEnabled(false);
  out.hostile->GetComponent<NavMeshAgent>()->SetEnabled(false);
  out.hostile->transform().SetPosition({6.05f, 0.f, -8.5f});
  out.hostile->transform().SetEulerAngles({0.f, 180.f, 0.f});
  out.animator = out.hostile->GetComponent<Animator>();
  SceneObject& eye = world.CreateObject("TestEye");
  eye.transform().SetPosition({6.05f, 1.1f, -12.f});
  out.camera = &eye.AddComponent<Camera>();
  out.camera->depth = 100.f;
  return out;
}

// The share of pixels in the hostile's red hoodie or his skin, as opposed to the plaster wall behind him.
float HoodieShare(const Picture& p, Region r) {
  int red = 0, n = 0;
  p.Each(r, [&](glm::vec3 c) { red += Redness(c) > 0.15f, ++n; });
  return n ? static_cast<float>(red) / static_cast<float>(n) : 0.f;
}

TEST_F(Screen, ASurrenderedHostileHoldsHisHandsAboveHisHead) {
  Start("SUBURBAN HOUSE");
  const PosedHostile h = StandOnTheLawn(world());
  ASSERT_NE(h.hostile, nullptr);
  ASSERT_NE(h.animator, nullptr);
  SceneObject* headObject = world().Find("Hostiles/HostileSpot5/Hostile/Body/Head");
  ASSERT_NE(headObject, nullptr);
  const Transform* head = &headObject->transform();
  // A band 0.15 to 0.4 m above the top of his head, a shoulder's width either side.
  auto aboveTheHead = [&] {
    const glm::vec3 top = head->position() + glm::vec3(0.f, 0.12f, 0.f);
    const glm::vec3 a = h.camera->WorldToViewportPoint(top + glm::vec3(-0.35f, 0.4f, 0.f));
    const glm::vec3 b = h.camera->WorldToViewportPoint(top + glm::vec3(0.35f, 0.15f, 0.f));
    return Region{std::min(a.x, b.x), 1.f - a.y, std::max(a.x, b.x), 1.f - b.y};
  };
  Run("wait 1");
  const float standing = HoodieShare(Shot(), aboveTheHead());
  h.animator->SetBool("surrender", true);
  Run("wait 2");
  const float surrendered = HoodieShare(Shot(), aboveTheHead());
  EXPECT_LT(standing, 0.02f) << "something red is above the head of a hostile who stands with his rifle";
  EXPECT_GT(surrendered, 0.06f) << "no hands or sleeves above the head of a hostile who gave up";
}

// Without a display the game says so in one line and runs its console as headless.
TEST(NoDisplay, TheGameFallsBackToItsConsoleWithOneLine) {
  test::TempDir dir;
  dir.Write("script.txt", "labels\nquit\n");
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(BREACHLINE_BINARY) + " --script " +
                              (dir / "script.txt").string() + " 2>" + (dir / "err.txt").string();
  FILE* out = popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  std::string answers;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) answers.append(buffer, n);
  EXPECT_EQ(pclose(out), 0);
  EXPECT_NE(answers.find("\"text\":\"BREACHLINE\""), std::string::npos) << answers;
  std::ifstream err(dir / "err.txt");
  std::string line, lines;
  int count = 0;
  while (std::getline(err, line)) lines += line + "\n", ++count;
  EXPECT_EQ(count, 1) << lines;
  EXPECT_NE(lines.find("runs headless"), std::string::npos) << lines;
}

}  // namespace
}  // namespace bl
