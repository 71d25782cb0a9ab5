#ifndef TEC_ERROR_OUTPUT_H_
#define TEC_ERROR_OUTPUT_H_

#include <string_view>

/// Writes all of |data| to descriptor |fd|, retrying short writes and EINTR.
/// Returns 0, or the errno of the write that failed (a write that makes no
/// progress reports EIO).
int write_all(int fd, std::string_view data);

/// Prints |line| and one line feed on standard output in a single write, so a
/// reader of a pipe sees each line whole as soon as it is made. When the write
/// fails the process cannot report truthfully any more: it says so on standard
/// error ("failed printing to stdout: " and the system error) and exits with
/// status 101. Never returns on failure.
void print_line(std::string_view line);

/// Prepares the standard descriptors for the run: SIGPIPE is ignored so that
/// a reader going away shows as a failed write, and any of descriptors 0, 1
/// and 2 that is closed is opened on /dev/null, so no file the run opens can
/// land on them.
void prepare_standard_streams();

#endif  // TEC_ERROR_OUTPUT_H_
