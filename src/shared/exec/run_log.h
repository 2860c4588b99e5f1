#pragma once
// The log of one run of nimbrel: the command line, then for every external
// program its argument list (credentials in addresses masked), exit status,
// duration and the last 64 KiB of its standard output and error.
//
// One file per run that starts a program, created at the first program in
// the log directory (mode 0700) with mode 0600; the 20 newest are kept.
// Every record is appended with one write as the run goes, so a run that is
// killed still leaves a readable log. Logging never fails a run: a log that
// cannot be written is simply not written.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/files/unique_fd.h"

namespace nimbrel::shared::exec {

class RunLog {
 public:
  // How much of each output stream a record keeps (its end).
  static constexpr std::size_t kTailBytes = 64 * 1024;
  // How many log files stay in the directory.
  static constexpr std::size_t kKeptLogs = 20;

  RunLog(std::string dir, const std::vector<std::string>& command_line);

  // Whether a log could be written in `dir` as it is now, found out without
  // writing anything: empty when it could, else why not ("... is a symbolic
  // link", "... belongs to another user", "... is not writable").
  static std::optional<std::string> DirectoryProblem(const std::string& dir);

  // The log every executor of this process records to, until the returned
  // guard ends; nullptr when none is installed.
  static std::shared_ptr<RunLog> Current();
  class Installed {
   public:
    explicit Installed(std::shared_ptr<RunLog> log);
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
  };

  struct Record {
    std::string command_line;  // display form, credentials masked
    std::string outcome;       // "exit status 0", "signal: terminated", "not started: ..."
    std::chrono::nanoseconds duration{0};
    std::string_view stdout_text;
    std::string_view stderr_text;
  };
  void Add(const Record& record);
  // A block of the run's own text (a command's closing summary), credentials
  // masked, followed by an empty line.
  void Note(std::string_view text);
  // Creates the file now (Add does it otherwise): done while a program runs,
  // its cost is hidden behind the program's.
  void Open();

  // The file, once something was written to it.
  [[nodiscard]] std::optional<std::string> Path() const;

 private:
  bool openLocked();
  void pruneLocked() const;

  mutable std::mutex mu_;
  std::string dir_;
  std::string header_;
  std::string path_;
  files::UniqueFd fd_;
  bool tried_ = false;
};

}  // namespace nimbrel::shared::exec
