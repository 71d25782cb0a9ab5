#ifndef TEC_ERROR_FATAL_ERROR_H_
#define TEC_ERROR_FATAL_ERROR_H_

#include <optional>
#include <string>
#include <vector>

/// An error that ends the run: an outer message and its causes, from the most
/// general to the most specific. Made where the trouble is seen, moved up
/// unchanged to main, printed once by report_fatal_error.
struct FatalError {
  std::string message;
  std::vector<std::string> causes;
};

/// The result of a step that can fail fatally: empty means success.
using Status = std::optional<FatalError>;

/// The operating system's description of |errnum| followed by
/// " (os error N)", e.g. "Permission denied (os error 13)".
std::string system_error_text(int errnum);

/// A fatal error made from a system error: the message is
/// system_error_text(|errnum|) and there are no causes.
FatalError system_error(int errnum);

/// Wraps |error| under |context|: the context becomes the message, and the
/// causes are the wrapped message followed by the wrapped causes.
FatalError with_context(FatalError error, std::string context);

/// Renders the report that report_fatal_error writes, including the final
/// line feed.
std::string format_fatal_error(const FatalError& error);

/// Writes the error report on standard error. A failed write is ignored.
void report_fatal_error(const FatalError& error);

#endif  // TEC_ERROR_FATAL_ERROR_H_
