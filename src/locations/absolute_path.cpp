#include "locations/absolute_path.h"

#include <errno.h>
#include <unistd.h>

#include <vector>

#include "common/path.h"

namespace {

/// The current working directory as the kernel reports it, or the errno of
/// the failed request. The buffer grows until the path fits, so deep
/// directories beyond PATH_MAX still work.
int current_directory(std::string& out) {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      out.assign(buf.data());
      return 0;
    }
    if (errno != ERANGE) return errno;
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

Status absolute_path(const std::string& text, std::string& out) {
  if (!text.empty() && text[0] == '/') {
    out = text;
    return std::nullopt;
  }
  // Asked for on every call: the run must see the directory as it is now,
  // and a removed directory is an error rather than a stale answer.
  std::string cwd;
  if (const int err = current_directory(cwd)) return system_error(err);
  // An empty text still gets its separator: "" names the directory itself.
  append_path(cwd, text);
  out = std::move(cwd);
  return std::nullopt;
}
