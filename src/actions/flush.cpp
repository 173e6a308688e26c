#include "actions/flush.hpp"

namespace nocto {

Status<std::string> flush_volumes(VolumeFlusher& flusher, OutputStream& out) {
  const std::vector<Volume> volumes = flusher.volumes();
  out.write("Flushing file system : ");

  std::int32_t flushed = 0;
  std::int32_t failed = 0;
  for (const Volume& volume : volumes) {
    switch (flusher.flush(volume)) {
      case VolumeFlush::flushed:
        out.write(volume.label + " ");
        ++flushed;
        break;
      case VolumeFlush::flush_failed:
        ++failed;
        break;
      case VolumeFlush::flushed_read_only:
        // Counted, but only volumes flushed through their first handle are
        // listed.
        ++flushed;
        break;
      case VolumeFlush::read_only_flush_failed:
        // Neither flushed nor failed: the volume could at least be opened.
        break;
      case VolumeFlush::not_opened:
        ++failed;
        break;
    }
  }

  out.write("\nFlush completed for  : " + std::to_string(flushed) + " drives\n\n");
  if (failed > 0 && flushed == 0) {
    return make_err(std::string(kFlushFailedText));
  }
  return Ok{};
}

}  // namespace nocto
