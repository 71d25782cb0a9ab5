#ifndef TEC_TESTS_HARNESS_H_
#define TEC_TESTS_HARNESS_H_

// Process-level test support: runs the real binary against real directories.

#include <fcntl.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// Where the child's standard output goes.
enum class StdoutMode {
  pipe,      ///< captured
  pty,       ///< a pseudo-terminal (captured); stderr stays a pipe
  closed,    ///< descriptor 1 closed before exec
  dev_full,  ///< /dev/full
  early_eof  ///< a pipe whose read end is closed before the child starts
};

struct RunOptions {
  std::string cwd;          ///< empty: inherit
  bool remove_cwd = false;  ///< rmdir cwd after entering it, before exec
  /// Variables to set (value) or unset (nullopt), applied to a copy of the
  /// environment with the colour variables removed, so the host cannot leak in.
  std::map<std::string, std::optional<std::string>> env;
  bool unprivileged = false;  ///< run as nobody:nogroup (CI runs as root)
  StdoutMode stdout_mode = StdoutMode::pipe;
  bool stderr_pty = false;  ///< put standard error on a pseudo-terminal
  std::optional<mode_t> umask;
  std::optional<long> max_open_files;    ///< RLIMIT_NOFILE for the child
  std::string word0 = "tolvo_env_copy";  ///< argv[0] as the child sees it
};

struct RunResult {
  int status = -1;  ///< exit status, or 128 + signal
  std::string out;
  std::string err;
};

/// Path of the binary under test (TEC_BINARY, set by the build).
const std::string& tool_path();

/// Runs the tool with |args| (raw bytes) and waits for it.
RunResult run_tool(const std::vector<std::string>& args, const RunOptions& options = {});

/// Runs any program (|argv[0]| searched in PATH) and waits; used for git.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd = "");

/// Runs any program like run_program (git isolated from the host), with
/// |options| applied as run_tool applies them; |options.env| comes last, so
/// it can add PATH entries or override the isolation. |options.unprivileged|
/// is not supported here.
RunResult run_program_with(const std::vector<std::string>& argv, const RunOptions& options);

/// Full path of |name| found on PATH (tests use it to skip when a program is
/// missing), or nullopt.
std::optional<std::string> find_program(const std::string& name);

/// The build tree the binary under test belongs to: the nearest ancestor of
/// tool_path() that holds CMakeCache.txt, or "" when there is none.
std::string build_dir();

/// The source tree of that build as its cache records it, or "".
std::string source_dir();

/// A fresh directory under /tmp, world-readable so an unprivileged child can
/// enter it, removed (with everything in it) when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() joined with |rel|.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

/// A mount made for one test, detached when the object dies. Tests that need
/// one skip, saying why, when mounting is not allowed here.
class ScopedMount {
 public:
  /// Mounts with mount(2), making |at| first.
  ScopedMount(const std::string& source, const std::string& at, const char* type,
              unsigned long flags);
  /// Mounts by running |argv|, a FUSE program such as bindfs, that mounts |at|.
  ScopedMount(const std::vector<std::string>& argv, const std::string& at);
  ~ScopedMount();
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool mounted() const { return mounted_; }
  /// Why the mount failed.
  const std::string& error() const { return error_; }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string error_;
};

/// Creates |path|'s missing parents and writes |content| to it.
void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
/// Reads a whole file, |path| taken relative to |dir_fd|; nullopt when it
/// cannot be opened.
std::optional<std::string> read_file(const std::string& path, int dir_fd = AT_FDCWD);
/// mkdir -p.
void make_dirs(const std::string& path, mode_t mode = 0755);
/// Permission bits (07777) of |path|, following links.
mode_t file_mode(const std::string& path);
bool exists(const std::string& path);  ///< lstat succeeds
/// Regular files and symbolic links under |root| (directories left out), as
/// paths relative to it.
std::set<std::string> files_under(const std::string& root);
/// Splits captured output into lines (without their line feeds).
std::vector<std::string> lines_of(const std::string& text);

#endif  // TEC_TESTS_HARNESS_H_
