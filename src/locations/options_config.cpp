#include "locations/options_config.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/path.h"

namespace {

/// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

/// Reads the whole regular file at |path| into |out|. Returns false when it
/// is missing, unreadable or not a regular file. Never blocks: a FIFO or a
/// device is turned away before any read, and the open itself is
/// non-blocking in case the file is swapped for one after the first look.
bool read_regular_file(const std::string& path, std::string& out) {
  struct stat st;
  // Looking first keeps the open away from devices, where it could have
  // effects of its own.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return false;
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.clear();
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::optional<OptionsConfig> read_options_config(const std::string& repo) {
  std::string path = join_path(repo, ".velmora");
  append_path(path, "options.json");
  std::string text;
  if (!read_regular_file(path, text)) return std::nullopt;
  // The reader also refuses text that is not UTF-8, anywhere in the file.
  return decode_options_config(text);
}
