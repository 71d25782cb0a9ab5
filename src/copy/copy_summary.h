#ifndef TEC_COPY_COPY_SUMMARY_H_
#define TEC_COPY_COPY_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

/// The copy outcome of a run. Only copy_env_file changes it.
/// Invariant: copied == files.size().
struct CopySummary {
  uint64_t copied = 0;
  uint64_t failed = 0;
  std::vector<std::string> files;  ///< relative path texts, in copy order
};

#endif  // TEC_COPY_COPY_SUMMARY_H_
