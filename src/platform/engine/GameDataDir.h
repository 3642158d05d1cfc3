#pragma once
#include <string>

namespace bl {

// The folder of the game's data files when nobody names one: the checkout's data/. It lives in
// one generated source so that no other object file carries the checkout's path, and a clone in
// another folder reuses the compiler cache.
const std::string& GameDataDir();

}  // namespace bl
