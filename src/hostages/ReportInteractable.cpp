/*
 * Gives the player who used an interactable the on-screen and audible answer, and decides whether
 * that player can start cuffing. ShowReportBanner and PlayVoiceThenRadio each leave a delayed call
 * behind, which later hides the labels or plays the radio reply. The labels and colours belong to
 * the world's GameManager, so interactables share one banner.
 */
#include "hostages/ReportInteractable.h"

#include "core/GameManager.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Label.h"
#include "player/Player.h"

namespace bl {

namespace {
constexpr float kBannerTime = 1.f;
}  // namespace

void ReportInteractable::DeclareMethods(MethodRegistrar<ReportInteractable>& m) {
  // These strings must match the ones given to Invoke below.
  m.DelayedCall("HideReportBanner", &ReportInteractable::HideReportBanner);
  m.DelayedCall("PlayRadio", &ReportInteractable::PlayRadio);
}

void ReportInteractable::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("netView", netView);
  v("audioSource", audioSource);
  v("radioClips", radioClips);
}

void ReportInteractable::Start() {
  if (!netView)
    log::Error("{} on \"{}\" has no netView, so no other client learns that it was used.", type().name(),
               gameObject().path());
}

void ReportInteractable::ShowReportBanner(std::string_view text, std::string_view score, bool green) {
  GameManager* gm = GameManager::instance(world());
  if (!gm) return;
  const glm::vec4 color = green ? gm->reportGreenColor : gm->reportRedColor;
  for (auto [label, line] : {std::pair{gm->reportText.get(), text}, std::pair{gm->reportScore.get(), score}}) {
    if (!label) continue;
    label->text = std::string(line);
    label->color = color;
    label->gameObject().SetActive(true);
  }
  Invoke("HideReportBanner", kBannerTime);
}

void ReportInteractable::HideReportBanner() {
  GameManager* gm = GameManager::instance(world());
  if (!gm) return;
  for (Label* label : {gm->reportText.get(), gm->reportScore.get()})
    if (label) label->gameObject().SetActive(false);
}

void ReportInteractable::PlayVoiceThenRadio(const std::string& voice) {
  if (audioSource && !voice.empty()) audioSource->PlayOneShot(voice);
  const auto* library = world().GetService<AudioLibrary>();
  // Without a library or an entry for the voice the delay is 0, so the radio reply still comes.
  const AudioClipInfo* info = library ? library->Find(voice) : nullptr;
  Invoke("PlayRadio", info ? info->length : 0.f);
}

void ReportInteractable::PlayRadio() {
  const std::string clip = RandomClip(radioClips);
  if (audioSource && !clip.empty()) audioSource->PlayOneShot(clip);
}

bool ReportInteractable::StartCuffing(int32_t viewId) {
  SceneObject* o = net::NetworkService::ObjectOfView(world(), viewId);
  Player* p = o ? o->GetComponent<Player>() : nullptr;
  // The tests come before the two changes, so a refusal leaves the player untouched.
  if (!p || p->reloading || p->holster) return false;
  p->arresting = true;
  p->StartPlayerArrestAnimation();
  return true;
}

std::string ReportInteractable::RandomClip(const std::vector<std::string>& clips) {
  if (clips.empty()) return {};
  // The draw relies on Range leaving out its upper bound: three clips give index 0, 1 or 2.
  return clips[static_cast<size_t>(world().random().Range(0, static_cast<int>(clips.size())))];
}

}  // namespace bl
