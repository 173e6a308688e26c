#pragma once

// One owner for every kind of operating-system resource: a value, the value
// that means "none", and how to give it back, in the manner of WIL's
// unique_any. Each kind is a small policy; the owner closes what it holds
// exactly once, when it goes out of scope or is reset.

#include <utility>

namespace nocto {

// Policy: struct P { using Value = ...; static Value invalid(); static void
// close(Value v); };  close is called only for values other than invalid().
template <class Policy>
class UniqueResource {
 public:
  using Value = typename Policy::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  ~UniqueResource() { reset(); }

  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }

  bool valid() const { return !(value_ == Policy::invalid()); }
  explicit operator bool() const { return valid(); }
  Value get() const { return value_; }

  // Closes what is held and holds value instead.
  void reset(Value value = Policy::invalid()) {
    Value old = std::exchange(value_, value);
    if (!(old == Policy::invalid())) {
      Policy::close(old);
    }
  }
  // Gives up ownership without closing.
  Value release() { return std::exchange(value_, Policy::invalid()); }
  // For a call that returns a new resource through a pointer: closes what is
  // held and returns where to put the new value.
  Value* put() {
    reset();
    return &value_;
  }

 private:
  Value value_ = Policy::invalid();
};

// A policy for a pointer-like value released by a plain function.
template <class T, auto Close>
struct PointerClosePolicy {
  using Value = T*;
  static Value invalid() { return nullptr; }
  static void close(Value value) { (void)Close(value); }
};

template <class T, auto Close>
using UniquePointer = UniqueResource<PointerClosePolicy<T, Close>>;

}  // namespace nocto
