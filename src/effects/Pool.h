#pragma once
// One pool definition of the pooler, as a designer writes it in the pooler's "pools" list:
//
//   {"tag": "WoodImpact", "prefab": "WoodImpact", "amount": 10,
//    "shouldExpandPool": true, "extensionLimit": 20}
//
// "prefab" names a template of data/templates (the world's TemplateLibrary).
#include <cstdint>
#include <string>

#include "platform/engine/Field.h"

namespace bl::MyPooler {

struct Pool {
  std::string tag;     // unique among the pools; what GetFromPool asks for
  std::string prefab;  // template copied into the pool
  int32_t amount = 0;  // copies made at start
  bool shouldExpandPool = true;
  // This pool may extend while the pooler's extension count (shared by all pools) is below
  // it; 0 or less: no limit.
  int32_t extensionLimit = 0;

  void Visit(FieldVisitor& v) {
    v("tag", tag);
    v("prefab", prefab);
    v("amount", amount);
    v("shouldExpandPool", shouldExpandPool);
    v("extensionLimit", extensionLimit);
  }
};

}  // namespace bl::MyPooler
