#pragma once

// The flush before an action: every volume written out through a platform's
// VolumeFlusher, with a line per volume and the failure text.

#include "base/result.hpp"
#include "os/terminal/output.hpp"

#include <string>
#include <vector>

namespace nocto {

// One volume to flush: the name shown to the user (a drive such as "C:", or a
// mount point) and what the platform needs to reach it.
struct Volume {
  std::string label;
  std::string path;
};

// What became of one volume. A platform first tries to flush through a handle
// that is as capable as it can get (on Windows one opened for reading and
// writing) and, only when that cannot be opened, through a lesser one (opened
// for reading only), where it has one.
enum class VolumeFlush {
  flushed,                 // through the first handle
  flush_failed,            // the first handle opened, its flush failed
  flushed_read_only,       // through the lesser handle
  read_only_flush_failed,  // the lesser handle opened, its flush failed
  not_opened,              // neither handle opened
};

class VolumeFlusher {
 public:
  virtual ~VolumeFlusher() = default;
  // The volumes, in the order in which they are flushed.
  virtual std::vector<Volume> volumes() = 0;
  virtual VolumeFlush flush(const Volume& volume) = 0;
};

// The failure text of a flush in which nothing was flushed and something
// failed.
inline constexpr const char* kFlushFailedText = "\nFailed to flush any drives";

// Flushes every volume, printing the label of each one flushed through its
// first handle and then the number flushed in all. Fails when nothing was
// flushed and at least one volume failed.
Status<std::string> flush_volumes(VolumeFlusher& flusher, OutputStream& out);

}  // namespace nocto
