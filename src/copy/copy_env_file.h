#ifndef TEC_COPY_COPY_ENV_FILE_H_
#define TEC_COPY_COPY_ENV_FILE_H_

#include <string>

#include "copy/copy_summary.h"

/// Copies |source| to |destination| (raw paths), creating the destination's
/// missing parent directories, and sets the source's permission bits on it.
/// Prints one line unless |quiet| and updates |summary|; |relative_text| is
/// the lossy UTF-8 relative path that the "Copied " line shows and |summary|
/// records. Never fails the run.
void copy_env_file(const std::string& source, const std::string& destination,
                   const std::string& relative_text, CopySummary& summary, bool quiet);

#endif  // TEC_COPY_COPY_ENV_FILE_H_
