#pragma once
// What the arrest and radio-report interactables share: the two-line banner on the mission
// manager's report labels, the voice line and the radio reply. All of it is local feedback on
// the client of the player who used the interactable; what the other clients must know goes
// through the subclass's remote calls on `netView`.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Interactable.h"

namespace bl {

class AudioSource;
namespace net {
class NetworkView;
}

class ReportInteractable : public Interactable {
  BL_COMPONENT(ReportInteractable, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<ReportInteractable>& m);
  void Visit(FieldVisitor& v) override;

  // Hides both banner labels, whichever use showed them: a second banner shown within the
  // first one's second goes with the first one's hide.
  void HideReportBanner();
  // One random clip of `radioClips` on `audioSource`.
  void PlayRadio();

  Ref<net::NetworkView> netView;  // sends the subclass's remote calls
  Ref<AudioSource> audioSource;   // plays voice and radio lines
  std::vector<std::string> radioClips;

 protected:
  // A level that forgot the view hears why at load.
  void Start() override;
  // Both labels in the green or red of the mission manager, shown now and hidden 1 s later.
  void ShowReportBanner(std::string_view text, std::string_view score, bool green);
  // Plays `voice` once, and the radio reply when a time equal to its length has passed.
  void PlayVoiceThenRadio(const std::string& voice);
  // The player of `viewId` starts cuffing when the weapon is out and not reloading; true when
  // it did. A player who cannot cuff leaves the person as they are.
  bool StartCuffing(int32_t viewId);
  // A uniformly drawn entry, or an empty name for an empty list.
  std::string RandomClip(const std::vector<std::string>& clips);
};

}  // namespace bl
