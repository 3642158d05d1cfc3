#pragma once
// What an effect object does when the pooler hands it out and when it goes back. Implemented
// by components next to Component (GenericObject); the pooler finds it with GetComponent.
namespace bl::MyPooler {

class IPooledObject {
 public:
  virtual ~IPooledObject() = default;
  virtual void OnRequestedFromPool() = 0;
  // Gives the object back to its pool.
  virtual void DiscardToPool() = 0;
};

}  // namespace bl::MyPooler
