/*
 * Runs a child program with its standard output and error captured through pipes or
 * pseudo-terminals, and offers small file helpers for tests. run_tool and run_program_with build
 * argv and options, then spawn creates the capture descriptors and forks. The child rewires
 * descriptors 0–2, applies umask, limits, directory and identity, then execs. The parent closes
 * the child's ends, drain reads both streams to end of file, and waitpid yields the status.
 * tool_path and the unprivileged copy are computed once into function-local statics, and build_dir
 * and source_dir locate the CMake tree from the binary's path.
 */
#include "harness.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

// Polls both descriptors together so a child filling one pipe cannot stall while the other is
// awaited. A source is closed and set to -1 at end of file or on a read error other than EINTR,
// and the loop returns once none remain. A descriptor passed as -1, as for closed, dev_full or
// early_eof output, counts as already finished.
void drain(int out_fd, int err_fd, RunResult& r) {
  struct Src {
    int fd;
    std::string* dst;
  } srcs[2] = {{out_fd, &r.out}, {err_fd, &r.err}};
  for (;;) {
    pollfd p[2];
    int n = 0;
    for (const Src& s : srcs) {
      // p is rebuilt each round from the open sources only, so its indices need not match srcs;
      // the inner loop matches by descriptor instead.
      if (s.fd >= 0) p[n++] = {s.fd, POLLIN, 0};
    }
    if (n == 0) return;
    if (::poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < n; ++i) {
      // POLLHUP or POLLERR also land here; the read then returns 0 or fails, which closes that
      // source.
      if (p[i].revents == 0) continue;
      for (Src& s : srcs) {
        if (s.fd != p[i].fd) continue;
        char buf[65536];
        const ssize_t got = ::read(s.fd, buf, sizeof buf);
        if (got > 0) {
          s.dst->append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (got < 0 && errno != EINTR)) {
          // EIO is how a pty reports that the child side has closed.
          ::close(s.fd);
          s.fd = -1;
        }
      }
    }
  }
}

// Starts from the parent's environment, drops kScrubbed, then applies o.env, where nullopt removes
// a name. For example, parent TERM=xterm with o.env {"TERM": "dumb"} gives TERM=dumb, and {"HOME":
// nullopt} drops HOME. Entries without '=' are skipped, and the map keeps the output sorted by
// name.
std::vector<std::string> child_environment(const RunOptions& o) {
  static const char* const kScrubbed[] = {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "TERM", "CI"};
  std::map<std::string, std::optional<std::string>> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    const size_t eq = kv.find('=');
    if (eq == std::string::npos) continue;
    vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const char* k : kScrubbed) vars.erase(k);
  for (const auto& [k, v] : o.env) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) {
    if (v) out.push_back(k + "=" + *v);
  }
  return out;
}

// search_path selects execvp, which searches PATH, over execve with the exact path. All strings
// and pointer arrays are built before fork, so the child only rewires descriptors and execs.
RunResult spawn(const std::string& file, const std::vector<std::string>& argv, const RunOptions& o,
                bool search_path) {
  // -1 marks an end that was not created; the parent's cleanup tests each one for >= 0.
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  int out_master = -1, err_master = -1, out_slave = -1, err_slave = -1;
  // With a pty, the child sees a terminal on stdout while the parent reads everything back through
  // the master.
  if (o.stdout_mode == StdoutMode::pty) {
    if (::openpty(&out_master, &out_slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
    termios t;
    ::tcgetattr(out_slave, &t);
    cfmakeraw(&t);  // keep "\n" as it is written
    ::tcsetattr(out_slave, TCSANOW, &t);
  } else if (o.stdout_mode == StdoutMode::pipe || o.stdout_mode == StdoutMode::early_eof) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) fail("pipe");
  }
  if (o.stderr_pty) {
    if (::openpty(&err_master, &err_slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
    termios t;
    ::tcgetattr(err_slave, &t);
    cfmakeraw(&t);
    ::tcsetattr(err_slave, TCSANOW, &t);
  } else if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  // With its only read end closed before fork, the child's writes to stdout find no reader; drain
  // then gets -1 for stdout.
  if (o.stdout_mode == StdoutMode::early_eof) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  std::vector<std::string> env = child_environment(o);
  std::vector<char*> cargv, cenv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  // Between fork and exec the child reports trouble only through its exit status: 126 for chdir or
  // rmdir, 125 for changing identity, 127 when exec returns.
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int out_fd = -1;
    switch (o.stdout_mode) {
      case StdoutMode::pipe:
      case StdoutMode::early_eof:
        out_fd = out_pipe[1];
        break;
      case StdoutMode::pty:
        out_fd = out_slave;
        break;
      case StdoutMode::dev_full:
        out_fd = ::open("/dev/full", O_WRONLY);
        break;
      case StdoutMode::closed:
        break;
    }
    const int err_fd = o.stderr_pty ? err_slave : err_pipe[1];
    // Standard input always reads /dev/null, so the child never waits on the test's terminal.
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    if (out_fd >= 0) ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // Closed last, so no descriptor opened above can land on 1.
    if (o.stdout_mode == StdoutMode::closed) ::close(1);
    // Also closes the pipe and pty ends already duplicated onto 0–2, and every master, so only 0–2
    // reach the exec'd program.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (o.umask) ::umask(*o.umask);
    if (o.max_open_files) {
      rlimit lim{static_cast<rlim_t>(*o.max_open_files), static_cast<rlim_t>(*o.max_open_files)};
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    // An empty cwd keeps the parent's directory. remove_cwd leaves the child in a deleted working
    // directory; with an empty cwd the rmdir fails and the child exits 126.
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    if (o.remove_cwd && ::rmdir(o.cwd.c_str()) != 0) ::_exit(126);
    // Groups go before the user id, because after setuid the process may no longer change its
    // groups.
    if (o.unprivileged) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(125);
      }
    }
    // execvp searches the PATH in environ, so the built environment is installed first; this
    // affects only the child.
    if (search_path) {
      environ = cenv.data();
      ::execvp(file.c_str(), cargv.data());
    } else {
      ::execve(file.c_str(), cargv.data(), cenv.data());
    }
    ::_exit(127);
  }
  // Until these copies of the write ends are closed, drain would never see end of file.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (out_slave >= 0) ::close(out_slave);
  if (err_slave >= 0) ::close(err_slave);
  RunResult r;
  drain(o.stdout_mode == StdoutMode::pty ? out_master : out_pipe[0],
        o.stderr_pty ? err_master : err_pipe[0], r);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  // A normal exit gives its code; death by a signal gives 128 plus the signal number, so SIGPIPE
  // (13) gives 141.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace

const std::string& tool_path() {
  // If the initialiser throws, the static stays uninitialised, so a later call checks TEC_BINARY
  // again.
  static const std::string path = [] {
    const char* p = std::getenv("TEC_BINARY");
    if (!p || !*p) throw std::runtime_error("TEC_BINARY is not set");
    return std::string(p);
  }();
  return path;
}

namespace {

/// The build tree may sit under a directory that other users cannot enter
/// (CI clones under root's home), so an unprivileged child runs a copy of
/// the binary placed in a world-readable directory, removed at exit.
const std::string& unprivileged_tool_path() {
  static const std::string path = [] {
    // Kept as its own static so the atexit callback, which must be captureless, can still reach
    // the directory.
    static std::string dir;
    char tmpl[] = "/tmp/tec_bin.XXXXXX";
    if (!::mkdtemp(tmpl)) fail("mkdtemp");
    dir = tmpl;
    ::chmod(dir.c_str(), 0755);
    const std::string copy = dir + "/tolvo_env_copy";
    std::error_code ec;
    std::filesystem::copy_file(tool_path(), copy, ec);
    if (ec) throw std::runtime_error("copy " + tool_path() + ": " + ec.message());
    ::chmod(copy.c_str(), 0755);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return copy;
  }();
  return path;
}

}  // namespace

RunResult run_tool(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{options.word0};
  argv.insert(argv.end(), args.begin(), args.end());
  // argv[0] is options.word0 rather than the binary path, and the binary is executed by exact
  // path, without a PATH search.
  return spawn(options.unprivileged ? unprivileged_tool_path() : tool_path(), argv, options, false);
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd) {
  RunOptions o;
  o.cwd = cwd;
  return run_program_with(argv, o);
}

RunResult run_program_with(const std::vector<std::string>& argv, const RunOptions& options) {
  if (options.unprivileged) throw std::runtime_error("run_program_with: unprivileged");
  RunOptions o = options;
  // git must not pick up the host's identity or hooks.
  const std::pair<const char*, const char*> isolation[] = {
      {"GIT_CONFIG_NOSYSTEM", "1"},   {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_AUTHOR_NAME", "Test"},    {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
      {"GIT_COMMITTER_NAME", "Test"}, {"GIT_COMMITTER_EMAIL", "test@example.invalid"},
  };
  // try_emplace leaves names already in options.env untouched, which is how callers override the
  // isolation.
  for (const auto& [name, value] : isolation) o.env.try_emplace(name, value);
  // argv[0] is also the file looked up in the child's PATH, including a PATH set through o.env; at
  // throws on an empty argv.
  return spawn(argv.at(0), argv, o, true);
}

// Tests PATH entries left to right and returns the first executable candidate; with PATH unset, a
// fixed default is searched.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // <= lets a trailing ':' produce a final empty entry: for "a:" the second pass has start == size
  // and tests "./name".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Stops at the first ancestor holding CMakeCache.txt, or returns "" on reaching the root.
std::string build_dir() {
  std::filesystem::path dir = std::filesystem::path(tool_path()).parent_path();
  while (!dir.empty() && !std::filesystem::exists(dir / "CMakeCache.txt")) {
    if (dir == dir.root_path()) return "";
    dir = dir.parent_path();
  }
  return dir.string();
}

std::string source_dir() {
  // With no build tree this reads "/CMakeCache.txt"; an unreadable file or a missing key gives "".
  const std::optional<std::string> cache = read_file(build_dir() + "/CMakeCache.txt");
  if (!cache) return "";
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (const std::string& line : lines_of(*cache)) {
    // rfind at position 0 works as a prefix test.
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/tec_test.XXXXXX";
  if (!::mkdtemp(tmpl)) fail("mkdtemp");
  path_ = tmpl;
  ::chmod(path_.c_str(), 0755);
}

// Every error goes into ec and is ignored, so the destructor never throws.
TempDir::~TempDir() {
  // Restore permissions that tests took away so everything can be removed.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinked directories are skipped so that chmod cannot reach a target outside path_.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

ScopedMount::ScopedMount(const std::string& source, const std::string& at, const char* type,
                         unsigned long flags)
    : at_(at) {
  make_dirs(at);
  // On failure the destructor does nothing, and error_ holds the reason for a skip message.
  mounted_ = ::mount(source.c_str(), at.c_str(), type, flags, nullptr) == 0;
  if (!mounted_) error_ = strerror(errno);
}

ScopedMount::ScopedMount(const std::vector<std::string>& argv, const std::string& at) : at_(at) {
  make_dirs(at);
  const RunResult r = run_program(argv);
  mounted_ = r.status == 0;
  // Any non-zero exit counts as a failure; the message is stderr, or the status when stderr is
  // empty.
  if (!mounted_) error_ = r.err.empty() ? "exit status " + std::to_string(r.status) : r.err;
}

ScopedMount::~ScopedMount() {
  // MNT_DETACH detaches the mount even while something still uses it.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

// mode is applied to the final directory only; parents created on the way keep the default mode.
void make_dirs(const std::string& path, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw std::runtime_error("mkdir " + path + ": " + ec.message());
  ::chmod(path.c_str(), mode);
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
  const size_t slash = path.rfind('/');
  // Parents are created on a best-effort basis; a failure here shows up as the open error.
  if (slash != std::string::npos && slash > 0) {
    std::error_code ec;
    std::filesystem::create_directories(path.substr(0, slash), ec);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fail("open " + path);
  // A short write counts as failure; there is no retry.
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    fail("write " + path);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

// A read error ends the loop like end of file, so the text read so far is returned.
std::optional<std::string> read_file(const std::string& path, int dir_fd) {
  const int fd = ::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

mode_t file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("stat " + path);
  // Drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
  return st.st_mode & 07777;
}

bool exists(const std::string& path) {
  struct stat st;
  // Uses lstat, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// A final line feed adds no empty line: "a\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, and
// "" gives {}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Symlinks to directories are kept because the iterator does not follow them; errors throw, since
// no error_code is passed.
std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory() || entry.is_symlink()) {
      out.insert(std::filesystem::relative(entry.path(), root).string());
    }
  }
  return out;
}
