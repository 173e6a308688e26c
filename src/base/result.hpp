#pragma once

// Result and Status: the outcome of an operation that can fail, without
// exceptions.

#include <utility>
#include <variant>

namespace nocto {

// Wraps an error so that Result<T, E> can be built from it even when T and E
// are the same type (a parser that returns a string or a string message).
template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> make_err(E&& error) {
  return Err<std::decay_t<E>>{std::forward<E>(error)};
}

// The outcome of an operation that can fail: a value or an error, never both.
// Operations report failures through this and never end the process.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  Result(Err<U> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

struct Ok {};

// Success without a value, or an error.
template <class E>
using Status = Result<Ok, E>;

}  // namespace nocto
