#pragma once
// A gzip-compressed tar archive (POSIX ustar, with a pax record for a name
// too long for the header) built in memory: every tar reader unpacks it.
// zlib compresses; the tar format is small enough to write here, and zlib
// links into the static program where libarchive's own dependencies do not.

#include <sys/types.h>
#include <zlib.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::bundle {

class TarGzWriter {
 public:
  // Files get `mtime` (seconds since the epoch) and belong to nobody in
  // particular (uid and gid 0, no user names).
  explicit TarGzWriter(std::time_t mtime);
  ~TarGzWriter();
  TarGzWriter(const TarGzWriter&) = delete;
  TarGzWriter& operator=(const TarGzWriter&) = delete;

  // Adds a regular file. `name` is relative, with '/' between directories;
  // the directories need no entries of their own.
  shared::Status Add(std::string_view name, std::string_view content, mode_t mode = 0600);
  // Ends the archive and hands over the compressed bytes; nothing can be
  // added afterwards.
  shared::Result<std::string> Finish();

 private:
  shared::Status compress(std::string_view data, int flush);
  shared::Status header(std::string_view name, size_t size, mode_t mode, char type);
  // The content and the zeros that fill its last block.
  shared::Status body(std::string_view content);

  std::time_t mtime_;
  std::unique_ptr<z_stream> stream_;
  std::string out_;
  bool finished_ = false;
};

}  // namespace nimbrel::bundle
