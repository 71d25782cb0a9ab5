#ifndef TEC_COPY_COPY_ENV_FILE_H_
#define TEC_COPY_COPY_ENV_FILE_H_

#include <fcntl.h>

#include <string>
#include <string_view>

#include "copy/copy_summary.h"
#include "copy/target_tree.h"
#include "copy/transfer.h"

/// An environment file to copy: opened as |name| relative to |dir_fd|
/// (AT_FDCWD, or a directory the caller keeps open), and shown as |path| in
/// failure lines. |name| is NUL-terminated; nothing here is owned.
struct SourceFile {
  int dir_fd = AT_FDCWD;
  const char* name = nullptr;
  std::string_view path;
};

/// Where the copies of one location go: the target tree, and the buffers
/// reused from one file to the next.
struct CopyTarget {
  explicit CopyTarget(std::string target) : tree(std::move(target)) {}
  TargetTree tree;
  TransferBuffers buffers;
};

/// Copies |source| to |relative| (raw bytes) below the target, making the
/// missing directories above it, and gives it exactly the source's
/// permission bits. Prints one line unless |quiet| and updates |summary|;
/// |relative_text| is the lossy UTF-8 relative path that the "Copied " line
/// shows and |summary| records. Failure lines show the destination as the
/// target's path joined with |relative|. Never fails the run.
///
/// Nothing the copy touches is damaged before it knows the copy can go on:
/// the mode is set before any byte is written (so a destination the user
/// may write but not chmod keeps its content), the source is read before the
/// destination is written (so a destination that is the source under
/// another name gets its own bytes back), and a destination whose content is
/// already the source's is not rewritten at all, only touched.
void copy_env_file(const SourceFile& source, std::string_view relative,
                   const std::string& relative_text, CopyTarget& target, CopySummary& summary,
                   bool quiet);

#endif  // TEC_COPY_COPY_ENV_FILE_H_
