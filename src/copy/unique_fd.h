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
  ~UniqueFd() { reset(); }

  /// Closes the descriptor now. Returns close()'s result (0 when none was
  /// held); a failed close is a failed write on some file systems.
  int reset() {
    const int held = fd;
    fd = -1;
    return held >= 0 ? ::close(held) : 0;
  }
};

#endif  // TEC_COPY_UNIQUE_FD_H_
