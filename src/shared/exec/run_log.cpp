/*
 * Appends the records of a run to one log file that is created on first use. Add, Note and Open
 * take the log's mutex and go through openLocked, which prepares the directory, creates the file,
 * writes the header and prunes old logs, all at most once. A process-wide pointer, set and cleared
 * by an Installed guard under a mutex of its own, is how other code finds the log. Failures to
 * create or write the file are dropped, so callers never see them.
 */
#include "shared/exec/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "shared/exec/command_executor.h"
#include "shared/files/write_all.h"
#include "shared/text/errno_text.h"
#include "shared/text/go_format.h"

namespace nimbrel::shared::exec {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "nimbrel-";
constexpr std::string_view kSuffix = ".log";

std::mutex g_current_mu;
std::shared_ptr<RunLog> g_current;

std::string Tail(std::string_view text) {
  if (text.size() > RunLog::kTailBytes) {
    // A text of 65636 bytes keeps its last 65536, under a line saying that 100 were left out.
    return fmt::format("[... {} bytes left out ...]\n{}", text.size() - RunLog::kTailBytes,
                       text.substr(text.size() - RunLog::kTailBytes));
  }
  return std::string(text);
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// The directory is ours alone: created 0700, and never used when it is a
// link or belongs to someone else (a shared temporary directory).
bool IsOwnDirectory(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

bool PrepareDirectory(const std::string& dir) {
  // An existing entry is accepted here because the checks below decide whether it may be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a link, so a link to a directory fails the directory test.
  if (::lstat(dir.c_str(), &st) != 0 || !IsOwnDirectory(st)) return false;
  // Mode 0755 leaves 055 under this mask, so access for group and others is taken away; 0700
  // leaves 0 and needs no change.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// Writable and searchable by us, as the kernel would decide it.
bool MayCreateIn(const std::string& dir) { return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

}  // namespace

RunLog::RunLog(std::string dir, const std::vector<std::string>& command_line) : dir_(std::move(dir)) {
  std::string line = "nimbrel";
  for (const auto& arg : command_line) line += " " + arg;
  header_ = fmt::format("# {}\n# pid {}\n\n", MaskCredentials(line), ::getpid());
}

std::optional<std::string> RunLog::DirectoryProblem(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return fmt::format("{} cannot be read: {}", dir, text::ErrnoText(errno));
    // Made at the first program of a run, where its parent allows it.
    const std::string parent = fs::path(dir).parent_path().string();
    // mkdir makes one level only, so the parent must exist already; a missing one fails this test
    // too.
    if (MayCreateIn(parent)) return std::nullopt;
    return fmt::format("{} does not exist and cannot be created in {}", dir, parent);
  }
  if (S_ISLNK(st.st_mode)) return fmt::format("{} is a symbolic link", dir);
  if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a directory", dir);
  if (!IsOwnDirectory(st)) return fmt::format("{} belongs to another user", dir);
  if (!MayCreateIn(dir)) return fmt::format("{} is not writable", dir);
  return std::nullopt;
}

std::shared_ptr<RunLog> RunLog::Current() {
  std::lock_guard lock(g_current_mu);
  // The caller gets a share in the ownership, so a log in use outlives the guard that installed
  // it.
  return g_current;
}

RunLog::Installed::Installed(std::shared_ptr<RunLog> log) {
  std::lock_guard lock(g_current_mu);
  g_current = std::move(log);
}

RunLog::Installed::~Installed() {
  std::lock_guard lock(g_current_mu);
  g_current.reset();
}

bool RunLog::openLocked() {
  // There is one attempt per log: after a failure fd_ stays invalid and later calls return false
  // at once.
  if (tried_) return fd_.valid();
  tried_ = true;
  if (!PrepareDirectory(dir_)) return false;
  const std::string path =
      fmt::format("{}/{}{}-{}{}", dir_, kPrefix, Timestamp(), ::getpid(), kSuffix);
  // O_EXCL refuses a name that exists already, O_APPEND puts each write at the end, and O_CLOEXEC
  // keeps the descriptor from the programs we execute.
  files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  // fd_ and path_ are set only once the header is written, so Path names no file that failed
  // before that.
  if (!fd.valid() || files::WriteAll(fd.get(), header_) != 0) return false;
  fd_ = std::move(fd);
  path_ = path;
  pruneLocked();
  return true;
}

void RunLog::pruneLocked() const {
  // The names sort as the runs started (a timestamp to the second, then the
  // pid): the oldest go without a file's time read. Only regular files are
  // ours; a link is left alone.
  std::error_code ec;
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kPrefix) && name.ends_with(kSuffix) && !entry.is_symlink(ec) && entry.is_regular_file(ec)) {
      logs.push_back(entry.path());
    }
  }
  if (logs.size() <= kKeptLogs) return;
  // Newest first: with 23 logs, indexes 0 to 19 stay and 20 to 22 are removed.
  std::sort(logs.begin(), logs.end(), std::greater<>());
  for (std::size_t i = kKeptLogs; i < logs.size(); ++i) {
    // Our own file stays even if the clock was set back and its name sorts among the oldest.
    if (logs[i] != fs::path(path_)) fs::remove(logs[i], ec);
  }
}

void RunLog::Add(const Record& record) {
  std::string text = fmt::format("$ {}\n{} after {}\n", record.command_line, record.outcome,
                                 text::go_duration(record.duration));
  if (!record.stdout_text.empty()) text += "--- stdout\n" + MaskCredentials(Tail(record.stdout_text)) + "\n";
  if (!record.stderr_text.empty()) text += "--- stderr\n" + MaskCredentials(Tail(record.stderr_text)) + "\n";
  text += "\n";
  // The text is built before the lock is taken; the lock then keeps records from several threads
  // from mixing.
  std::lock_guard lock(mu_);
  if (!openLocked()) return;
  (void)files::WriteAll(fd_.get(), text);
}

void RunLog::Note(std::string_view text) {
  std::string block = MaskCredentials(std::string(text));
  // Ends the text with exactly one added newline if it has none, so that the next one makes an
  // empty line.
  if (!block.ends_with('\n')) block += '\n';
  block += '\n';
  std::lock_guard lock(mu_);
  if (!openLocked()) return;
  (void)files::WriteAll(fd_.get(), block);
}

void RunLog::Open() {
  std::lock_guard lock(mu_);
  (void)openLocked();
}

std::optional<std::string> RunLog::Path() const {
  std::lock_guard lock(mu_);
  if (path_.empty()) return std::nullopt;
  return path_;
}

}  // namespace nimbrel::shared::exec
