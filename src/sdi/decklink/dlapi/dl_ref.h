// One counted reference to a driver object: released when the holder goes,
// added when it is copied.
#pragma once

#include <utility>

#include "sdi/decklink/dlapi/dlapi.h"

namespace brv::dl {

template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already owns.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Ref share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** put() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// Queries `from` for the interface `iid`; empty when it has none.
template <class T, class U>
Ref<T> query(U* from, const dlapi::REFIID& iid) {
  if (!from) return {};
  void* out = nullptr;
  if (from->QueryInterface(iid, &out) != dlapi::S_OK || !out) return {};
  return Ref<T>::adopt(static_cast<T*>(out));
}

}  // namespace brv::dl
