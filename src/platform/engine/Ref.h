#pragma once
// Weak references to scene objects and components. A Ref goes null once its target is
// destroyed, so game code can hold on to other objects across frames without dangling.
// Everything runs on the frame-loop thread, so the counts are plain integers.
#include <cstdint>
#include <utility>

namespace bl {

struct LifeBlock {
  uint32_t refs = 1;  // the target's own reference plus one per Ref
  bool alive = true;
};

// Base of everything a Ref can point at.
class Tracked {
 public:
  Tracked() : life_(new LifeBlock) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() {
    life_->alive = false;
    if (--life_->refs == 0) delete life_;
  }
  LifeBlock* lifeBlock() const { return life_; }

 private:
  LifeBlock* life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { Reset(target); }
  Ref(T& target) { Reset(&target); }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) {
    Reset(other.get());
  }
  Ref(const Ref& other) : block_(other.block_), ptr_(other.ptr_) {
    if (block_) ++block_->refs;
  }
  Ref(Ref&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), ptr_(std::exchange(other.ptr_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(block_, other.block_);
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Ref() { Release(); }

  T* get() const { return block_ && block_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }

  void Reset(T* target = nullptr) {
    Release();
    if (target) {
      block_ = static_cast<const Tracked*>(target)->lifeBlock();
      ++block_->refs;
      ptr_ = target;
    }
  }

 private:
  void Release() {
    if (block_ && --block_->refs == 0) delete block_;
    block_ = nullptr;
    ptr_ = nullptr;
  }

  LifeBlock* block_ = nullptr;
  T* ptr_ = nullptr;
};

}  // namespace bl
