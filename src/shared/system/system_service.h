#pragma once

#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::system {

// Owns the log directory in the system temporary directory (mode 0700),
// where each run's log is written.
class SystemService {
 public:
  // What Initialize did besides making the log directory.
  struct Initialized {
    // The temporary directory (TMPDIR) when it was missing and was created,
    // with its missing parents, privately (0700) to hold the log directory;
    // empty when it was there. The user is told: it is their setting.
    std::string created_temp_dir;
  };

  SystemService();
  Result<Initialized> Initialize() const;
  [[nodiscard]] const std::string& GetLogDirectory() const { return log_dir_; }

 private:
  Result<Initialized> setupLogDirectory() const;
  std::string log_dir_;
};

inline SystemService NewSystemService() { return SystemService(); }

}  // namespace nimbrel::shared::system
