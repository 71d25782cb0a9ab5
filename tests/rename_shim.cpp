// A preloaded library for the process tests: the first time the tool opens
// a directory entry named $TEC_SHIM_TRIGGER, it runs $TEC_SHIM_COMMAND (a
// shell command that rearranges the tree under the running walk) and then
// creates $TEC_SHIM_DONE, so the test can tell the shim took hold. Every
// other call goes straight to the C library.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

void maybe_trigger(const char* path) {
  static bool fired = false;
  const char* trigger = std::getenv("TEC_SHIM_TRIGGER");
  if (fired || trigger == nullptr || std::strcmp(path, trigger) != 0) return;
  fired = true;
  const char* command = std::getenv("TEC_SHIM_COMMAND");
  const char* done = std::getenv("TEC_SHIM_DONE");
  ::unsetenv("LD_PRELOAD");
  if (command == nullptr || std::system(command) != 0 || done == nullptr) return;
  const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  const int fd = real(AT_FDCWD, done, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  maybe_trigger(path);
  static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  return real(dir_fd, path, flags, mode);
}
