/*
 * Gathers one request line from successive reads: the caller reads at most room() bytes and hands
 * them to add() while the state is partial.
 */
#include "os/endpoint/windows_pipe_request.hpp"

#include <utility>

namespace nocto {

std::size_t PipeRequestReader::room() const {
  if (state_ != State::partial) {
    return 0;
  }
  return max_request_ + 1 - received_.size();
}

PipeRequestReader::State PipeRequestReader::add(std::string_view bytes) {
  if (state_ != State::partial) {
    return state_;
  }
  received_.append(bytes.substr(0, room()));
  const std::size_t line_end = received_.find('\n');
  // With max_request_ 4, "abc\n" is complete, but "abcd\n" has its line feed at index 4 and is
  // oversized.
  if (line_end != std::string::npos && line_end < max_request_) {
    received_.resize(line_end + 1);
    state_ = State::complete;
  } else if (received_.size() > max_request_) {
    state_ = State::oversized;
  }
  return state_;
}

std::string PipeRequestReader::take() {
  return std::move(received_);
}

}  // namespace nocto
