// The end-of-mission rule, run by every character on every client, and the result panel.
#include <string>

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "core/SettingsService.h"
#include "core/Tags.h"
#include "platform/ui/Label.h"
#include "player/Player.h"

namespace bl {

namespace {
constexpr glm::vec4 kAccomplishedColour{98.f / 255.f, 166.f / 255.f, 99.f / 255.f, 1.f};
constexpr glm::vec4 kFailedColour{123.f / 255.f, 45.f / 255.f, 38.f / 255.f, 1.f};
}  // namespace

void Player::EndOfMissionChecks() {
  GameManager* gm = manager();
  if (!gm) return;
  auto* service = net::NetworkService::Of(world());
  // Failure: nobody left alive on this client's count.
  if (!gameOverPanelActive && gm->noOfPlayers <= 0) GameOverPanelNetwork();
  // Completion is the master client's decision; every client then shows the panel.
  if (service && service->IsMasterClient() && !endMissionPanelActive && gm->noOfEnemies <= 0)
    EndMissionPanelActiveRPC();
  if (!gameOverPanelActive) {
    bool enough = false;
    if (service && service->offlineMode())
      enough = gm->votes >= 1;
    else if (service && service->InRoom())
      enough = gm->votes >= static_cast<int32_t>(service->members().size());
    if (enough) GameOverPanelNetwork();
  }
}

void Player::EndMissionPanelActiveRPC() { rpc::Send<BL_CALL(Player, EndMissionPanelActiveNetwork)>(view()); }

void Player::EndMissionPanelActiveNetwork() {
  endMissionPanelActive = true;
  if (endMissionPanel && !endMissionPanel->activeSelf()) endMissionPanel->SetActive(true);
}

void Player::VoteIncrease() {
  if (GameManager* gm = manager()) gm->VoteIncreaseRPC();
  if (endMissionPanel) endMissionPanel->SetActive(false);
}

void Player::SetMissionPanelActive() { GameOverPanelRPC(); }

void Player::GameOverPanelRPC() { rpc::Send<BL_CALL(Player, GameOverPanelNetwork)>(view()); }

void Player::GameOverPanelNetwork() {
  GameManager* gm = manager();
  if (!gm) return;
  // The result is the client's, whichever copy raises it (the end-now control reaches the
  // others on the sender's copy): it fills the screen of this client's own character, once,
  // and the checks of every copy here stop asking.
  std::vector<Player*> players{this};
  for (SceneObject* o : world().FindAllWithTag(tags::kPlayer))
    if (auto* p = o->GetComponent<Player>(); p && p != this) players.push_back(p);
  Player* screen = this;
  bool shown = false;
  for (Player* p : players) {
    shown = shown || p->gameOverPanelActive;
    if (p->IsMine()) screen = p;
  }
  for (Player* p : players) p->gameOverPanelActive = true;
  if (!shown) screen->FillResultPanel(*gm);
}

void Player::FillResultPanel(const GameManager& gm) {
  auto write = [](Ref<Label>& label, int32_t value) {
    if (label) label->text = std::to_string(value);
  };
  write(hostilesArrestedCount, gm.hostilesArrested);
  write(hostilesKilledCount, gm.hostilesKilled);
  write(weaponsSecuredCount, gm.weaponsSecured);
  write(unAuthorizedForceCount, gm.unAuthorizedForce);
  // The outcome depends only on the hostiles left at this moment.
  const bool accomplished = gm.noOfEnemies <= 0;
  if (missionText) {
    missionText->text = accomplished ? "MISSION ACCOMPLISHED" : "MISSION FAILED";
    missionText->color = accomplished ? kAccomplishedColour : kFailedColour;
  }
  const std::string letter = GameManager::Rating(accomplished, gm.unAuthorizedForce);
  if (rating) rating->text = letter;
  if (auto* store = SettingsService::StoreOf(world())) GameManager::StoreBestRating(*store, gm.ratingKey, letter);
  if (deathPanel) deathPanel->SetActive(false);
  if (missionFailPanel) missionFailPanel->SetActive(true);
  // The world stops; the interface still answers.
  world().time().timeScale = 0.f;
}

void Player::ResumeGame() {
  if (GameManager* gm = manager()) gm->ResumeGame();
}

void Player::ChangeScene(int32_t sceneID) {
  if (GameManager* gm = manager()) gm->ChangeScene(sceneID);
}

void Player::Disconnect() {
  if (GameManager* gm = manager()) gm->Disconnect();
}

void Player::ExitButton_OnClick() {
  if (GameManager* gm = manager()) gm->ExitButton_OnClick();
}

void Player::SpectatePlayer() {
  if (GameManager* gm = manager()) gm->SpectatePlayer();
}

}  // namespace bl
