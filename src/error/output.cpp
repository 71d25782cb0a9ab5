#include "error/output.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "error/fatal_error.h"

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void print_line(std::string_view line) {
  // Most lines are short; build them on the stack to keep the hot path free
  // of allocations.
  char small[512];
  int err;
  if (line.size() < sizeof small) {
    line.copy(small, line.size());
    small[line.size()] = '\n';
    err = write_all(1, std::string_view(small, line.size() + 1));
  } else {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    err = write_all(1, buf);
  }
  if (err != 0) {
    write_all(2, "tolvo_env_copy: internal error: failed printing to stdout: " +
                     system_error_text(err) + "\n");
    std::_Exit(101);
  }
}

void prepare_standard_streams() {
  ::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is |fd| itself.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != -1 && got != fd) ::close(got);
  }
}
