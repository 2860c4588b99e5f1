#pragma once

#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::system {

// Owns the log directory in the system temporary directory (mode 0700),
// where each run's log is written.
class SystemService {
 public:
  SystemService();
  Status Initialize() const;
  [[nodiscard]] const std::string& GetLogDirectory() const { return log_dir_; }

 private:
  Status setupLogDirectory() const;
  std::string log_dir_;
};

inline SystemService NewSystemService() { return SystemService(); }

}  // namespace nimbrel::shared::system
