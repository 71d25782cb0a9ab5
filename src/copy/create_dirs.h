#ifndef TEC_COPY_CREATE_DIRS_H_
#define TEC_COPY_CREATE_DIRS_H_

#include <string_view>

/// Creates directory |path| (raw bytes) and every missing ancestor, each new
/// one with mode 0777 less the umask. A path that already is a directory, or
/// a symbolic link to one, is accepted. The whole path is tried first; the
/// walk climbs towards the root only while creation fails with ENOENT, then
/// creates back down. Returns 0, or the errno of the creation that failed for
/// good: EEXIST when the path itself is a file, ENOTDIR when an ancestor is.
/// Directories created before a failure stay.
int create_dirs(std::string_view path);

#endif  // TEC_COPY_CREATE_DIRS_H_
