#pragma once

// A request as it comes in over a countdown's named pipe, one read at a time,
// bounded as on every system: a line of at most max_request bytes with its
// line feed. Portable, tested on every platform.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

class PipeRequestReader {
 public:
  enum class State : std::uint8_t {
    // Nothing that ends it yet: read on.
    partial,
    // A line feed within the first max_request bytes.
    complete,
    // max_request bytes and one more without a line feed: answered as a bad
    // request, however much more the client has sent.
    oversized,
  };

  explicit PipeRequestReader(std::size_t max_request) : max_request_(max_request) {}

  // How many bytes the next read may take: never so many that the request
  // grows past the one byte too many that tells it is too long.
  std::size_t room() const;
  // Takes what a read gave, at most room() bytes.
  State add(std::string_view bytes);
  State state() const { return state_; }
  // When complete, the line with its line feed; when oversized, all that
  // came.
  std::string take();

 private:
  std::size_t max_request_;
  std::string received_;
  State state_ = State::partial;
};

}  // namespace nocto
