#include "tools/load/LoadProbe.h"

namespace bl::load {

void LoadProbe::StampedCallNetwork(glm::quat stamp, glm::quat) {
  if (!ledger_) return;
  int64_t now = clock_->NowUs();  // first: the time of arrival is what is measured
  if (auto s = StampFromRotation(stamp))
    ledger_->Heard(*s, now);
  else
    ledger_->Unreadable();
}

}  // namespace bl::load
