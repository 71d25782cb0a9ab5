#ifndef TEC_COPY_UNIQUE_FD_H_
#define TEC_COPY_UNIQUE_FD_H_

#include <unistd.h>

/// Owns one file descriptor and closes it when it goes out of scope, so no
/// early return can leak a descriptor (the walk runs under tight limits).
struct UniqueFd {
  int fd = -1;

  UniqueFd() = default;
  explicit UniqueFd(int owned) : fd(owned) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd >= 0) ::close(fd);
  }
};

#endif  // TEC_COPY_UNIQUE_FD_H_
