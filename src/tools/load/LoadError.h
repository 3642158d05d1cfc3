#pragma once
#include <stdexcept>

namespace bl::load {

// A run that cannot go on; what() is a sentence for the operator.
class LoadError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace bl::load
