#pragma once

#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::system {

// Owns the log directory in the system temporary directory. Nothing writes
// into it yet; it is only created, so later tools find it in place.
class SystemService {
 public:
  SystemService();
  Status Initialize() const;
  [[nodiscard]] const std::string& GetLogDirectory() const { return logDir_; }

 private:
  Status setupLogDirectory() const;
  std::string logDir_;
};

inline SystemService NewSystemService() { return SystemService(); }

}  // namespace nimbrel::shared::system
