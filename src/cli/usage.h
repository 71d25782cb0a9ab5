#ifndef TEC_CLI_USAGE_H_
#define TEC_CLI_USAGE_H_

// The "Usage:" line of help and argument errors.

#include <string>
#include <string_view>
#include <vector>

/// Appends "Usage: PROGRAM [OPTIONS]" and the display form of every required
/// argument in definition order, without a line feed.
void append_full_usage(std::string& out, std::string_view program, bool colour);

/// Appends "Usage: PROGRAM", the display forms of the required arguments,
/// then those of |used| (argument ids) in order, each argument at most once,
/// without a line feed. Ids not in the argument table are skipped.
void append_context_usage(std::string& out, std::string_view program,
                          const std::vector<std::string>& used, bool colour);

#endif  // TEC_CLI_USAGE_H_
