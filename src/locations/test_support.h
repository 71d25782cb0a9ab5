#ifndef TEC_LOCATIONS_TEST_SUPPORT_H_
#define TEC_LOCATIONS_TEST_SUPPORT_H_

// Helpers for this directory's unit tests only: a real scratch directory and
// a way to run code that changes process-wide state (the working directory,
// the user id) in a child, so the test program itself stays untouched.

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "error/output.h"

namespace loc_test {

/// A fresh directory under /tmp that anyone may enter, removed with all its
/// contents when the object dies.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/tec_loc.XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::chmod(path_.c_str(), 0755);
  }
  ~ScratchDir() {
    ::nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  /// Creates |rel| and its missing parents.
  std::string mkdirs(const std::string& rel) const {
    std::string p = path_;
    size_t pos = 0;
    while (pos <= rel.size()) {
      size_t end = rel.find('/', pos);
      if (end == std::string::npos) end = rel.size();
      p += "/" + rel.substr(pos, end - pos);
      ::mkdir(p.c_str(), 0755);
      pos = end + 1;
    }
    return p;
  }

  /// Writes |content| to |rel|, creating its parents.
  std::string write(const std::string& rel, const std::string& content) const {
    const size_t slash = rel.rfind('/');
    if (slash != std::string::npos) mkdirs(rel.substr(0, slash));
    const std::string p = *this / rel;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write_all(fd, content) != 0) throw std::runtime_error("cannot write " + p);
    ::close(fd);
    return p;
  }

 private:
  std::string path_;
};

/// Runs |body| in a forked child and returns the text it produced, or a
/// description of how the child failed. The child never returns into the
/// test framework.
inline std::string in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    const int rc = write_all(fds[1], body()) == 0 ? 0 : 1;
    ::_exit(rc);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + out;
  return out;
}

}  // namespace loc_test

#endif  // TEC_LOCATIONS_TEST_SUPPORT_H_
