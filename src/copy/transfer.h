#ifndef TEC_COPY_TRANSFER_H_
#define TEC_COPY_TRANSFER_H_

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Moving an environment file's bytes into its destination. The destination
// may be the source itself under another name (a FUSE view of the source
// worktree has other device numbers, so no identity test sees it), so the
// content already there is compared first and left alone when it is equal:
// nothing is truncated or written before the tool knows what to write. That
// also makes overwriting an existing target cost no more than a fresh copy.
//
// Errors are returned as the text a failure line shows: the system's error
// text, or "failed to write whole buffer" for a write that makes no progress.

/// Sources up to this size are read whole into memory before their
/// destination is opened for writing, so even an aliased destination only
/// ever gets its own bytes back. Larger ones are streamed.
constexpr off_t kWholeReadLimit = off_t{16} << 20;

/// Buffers reused from one file to the next. |source| holds a source read
/// whole (its first |source_length| bytes); |other| holds what is read back
/// to compare. Both grow to what the largest file needs, and stay.
struct TransferBuffers {
  std::vector<char> source;
  size_t source_length = 0;
  std::vector<char> other;
};

/// Reads all of the regular file |fd|, |size| bytes by its metadata, into
/// |buffers.source|. Returns 0, E2BIG once more than kWholeReadLimit bytes
/// came (the file grew: stream it instead), or the read's errno.
int read_whole(int fd, off_t size, TransferBuffers& buffers);

/// Makes the regular file |out|, |out_size| bytes now and readable when
/// |can_compare|, hold exactly |data|. When it already does, only its
/// modification time is set to now; otherwise it is overwritten in place and
/// cut to length, with no blocks freed first. |*wrote| tells whether its
/// content was touched. Returns nullopt or the error text.
std::optional<std::string> replace_content(int out, off_t out_size, bool can_compare,
                                           std::string_view data, TransferBuffers& buffers,
                                           bool* wrote);

/// As replace_content, reading the regular file |in| of |size| bytes as it
/// goes instead of memory: the equal part at the start of |out| is kept, the
/// rest moves with copy_file_range where the kernel can (plain reads and
/// writes where it cannot), and the source's holes stay holes.
std::optional<std::string> stream_content(int in, off_t size, int out, off_t out_size,
                                          bool can_compare, TransferBuffers& buffers, bool* wrote);

/// Writes |data|, or all of |in| when |in| >= 0, to |out|, a destination
/// that is not a regular file (a device, a FIFO with a reader), the plain way.
std::optional<std::string> write_plainly(int out, std::string_view data, int in,
                                         TransferBuffers& buffers);

/// Clears O_NONBLOCK, the only status flag the copy ever sets.
void clear_nonblocking(int fd);

#endif  // TEC_COPY_TRANSFER_H_
