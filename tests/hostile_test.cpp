// Hostile trees, settings files and output streams. The tool reads trees and
// settings that other people control; nothing in them may crash it, hang it
// or make it lose data. Every case asserts the outcome, not just survival.
//
// Cases that could hang a misbehaving tool (FIFOs, link cycles) run it under
// timeout(1), so a regression fails the test instead of stalling the suite.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

/// Runs the tool under a watchdog; a tool that blocks is killed and the
/// test fails on status 124 rather than waiting forever.
RunResult run_guarded(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"timeout", "60", tool_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = run_program(argv);
  EXPECT_NE(r.status, 124) << "the tool blocked and was killed";
  return r;
}

void make_fifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void make_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

bool is_fifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

/// Binds a UNIX socket at |path| (the descriptor is closed; the node stays).
void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
  ::close(fd);
}

TEST(Hostile, SpecialFilesNamedLikeEnvFilesAreNeverOpened) {
  // Opening a FIFO for reading blocks until a writer comes; reading
  // /dev/zero never ends. None of them is an environment file.
  TempDir d;
  const std::string src = d / "src", repo = d / "repo", dst = d / "dst";
  write_file(src + "/.env.local", "A\n");
  make_fifo(src + "/.env");
  make_dirs(src + "/sub");
  make_fifo(src + "/sub/.env");
  make_link(".env", src + "/.env.fifo-link");
  make_link("/dev/zero", src + "/.env.zero");
  make_socket(src + "/.env.sock");
  write_file(repo + "/.env.repo", "R\n");
  make_dirs(repo + "/.velmora");
  make_fifo(repo + "/.velmora/options.json");

  // The FIFO settings file is passed over: default locations, both roots.
  RunResult r = run_guarded(
      {"--source", src, "--target", dst, "--repo", repo, "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"copied\":2,\"failed\":0,\"files\":[\".env.local\",\".env.repo\"]}\n");

  // The listing and single-file forms pass them over too.
  r = run_guarded({"--source", src, "--target", dst, "--location", "sub", "--location", ".env",
                   "--location", ".env.fifo-link", "--location", ".env.zero"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Copying .env files...\n"
            "Copied .env.local\n"
            "No .env files found for sub\n"
            "No .env files found for .env\n"
            "No .env files found for .env.fifo-link\n"
            "No .env files found for .env.zero\n"
            "Environment files copied (1).\n");
  for (const char* name : {"/.env", "/sub/.env", "/.env.fifo-link", "/.env.zero", "/.env.sock"}) {
    EXPECT_FALSE(exists(dst + name)) << name;
  }
  EXPECT_TRUE(is_fifo(src + "/.env"));
}

TEST(Hostile, FifoAtTheDestinationFailsThatCopyWithoutBlocking) {
  // Opening a FIFO for writing blocks until a reader comes.
  TempDir d;
  write_file(d / "src/.env", "A\n");
  write_file(d / "src/.env.next", "N\n");
  make_dirs(d / "dst");
  make_fifo(d / "dst/.env");
  const RunResult r = run_guarded({"--source", d / "src", "--target", d / "dst", "--location",
                                   ".env", "--location", ".env.next", "--location", "nothing"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Lines 1 and 2 come from the root walk, in directory order.
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 8u) << r.out;
  const std::string failed =
      "Failed to copy " + (d / "src/.env") + " to " + (d / "dst/.env") + ": ";
  EXPECT_EQ(lines[3].substr(0, failed.size()), failed) << r.out;
  EXPECT_EQ(lines[4], "Copied .env.next");
  EXPECT_EQ(lines[5], "No .env files found for nothing");
  EXPECT_EQ(lines[6], "Environment files copied (2).");
  EXPECT_EQ(lines[7], "Copy failures: 2");
  EXPECT_TRUE(is_fifo(d / "dst/.env"));
  EXPECT_EQ(read_file(d / "dst/.env.next"), "N\n");
}

TEST(Hostile, LinkLoopsAndLinksToDirectoriesAreSkippedSilently) {
  TempDir d;
  const std::string src = d / "src", dst = d / "dst";
  write_file(d / "outside/.env", "OUTSIDE\n");
  write_file(src + "/sub/.env.real", "R\n");
  make_link(".env", src + "/.env");      // a link to itself
  make_link(".env.b", src + "/.env.a");  // two links in a ring
  make_link(".env.a", src + "/.env.b");
  make_link("../../outside", src + "/sub/.env");  // a directory outside the tree
  make_link("sub", src + "/.env.d");              // a directory inside it
  make_link("..", src + "/sub/up");               // a cycle for any walker that follows links

  RunResult r = run_guarded({"--source", src, "--target", dst, "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\"sub/.env.real\"]}\n");

  r = run_guarded({"--source", src, "--target", dst, "--location", "sub", "--location", ".env",
                   "--location", ".env.a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Copying .env files...\n"
            "Copied sub/.env.real\n"
            "Copied sub/.env.real\n"
            "No .env files found for .env\n"
            "No .env files found for .env.a\n"
            "Environment files copied (2).\n");
  for (const char* name : {"/.env", "/.env.a", "/.env.b", "/.env.d", "/sub/.env", "/sub/up"}) {
    EXPECT_FALSE(exists(dst + name)) << name;
  }
}

TEST(Hostile, AwkwardNamesAreCopiedRawAndShownLossily) {
  TempDir d;
  const std::string src = d / "src", dst = d / "dst";
  write_file(src + "/line\nbreak/.env", "NL\n");
  write_file(src + "/caf\xFF/.env.a\tb", "TAB\n");
  write_file(src + "/.env.\xC3\x28", "BAD\n");

  RunResult r = run_tool({"--source", src, "--target", dst, "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"copied\":3,\"failed\":0,\"files\":[", 0), 0u) << r.out;
  for (const std::string& json :
       std::vector<std::string>{R"("line\nbreak/.env")", "\"caf" + kFffd + R"(/.env.a\tb")",
                                "\".env." + kFffd + "(\""}) {
    EXPECT_NE(r.out.find(json), std::string::npos) << json << " in " << r.out;
  }
  // Each file is written under its own raw bytes, not under the shown text.
  EXPECT_EQ(read_file(dst + "/line\nbreak/.env"), "NL\n");
  EXPECT_EQ(read_file(dst + "/caf\xFF/.env.a\tb"), "TAB\n");
  EXPECT_EQ(read_file(dst + "/.env.\xC3\x28"), "BAD\n");

  // The text report prints the names as they are, lossily.
  r = run_tool({"--source", src, "--target", dst});
  EXPECT_NE(r.out.find("\nCopied line\nbreak/.env\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCopied caf" + kFffd + "/.env.a\tb\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCopied .env." + kFffd + "(\n"), std::string::npos) << r.out;
}

TEST(Hostile, NamesThatReadAsTheSameTextAreCopiedOncePerLocation) {
  // The seen set works on the shown text, so two names that differ only in
  // invalid bytes count as one relative path: the first one met is copied
  // to its raw destination and the other is skipped, never overwriting it.
  TempDir d;
  write_file(d / "src/.env.\xFF", "FF\n");
  write_file(d / "src/.env.\xFE", "FE\n");
  const RunResult r =
      run_tool({"--source", d / "src", "--target", d / "dst", "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"copied\":1,\"failed\":0,\"files\":[\".env." + kFffd + "\"]}\n");
  const auto ff = read_file(d / "dst/.env.\xFF");
  const auto fe = read_file(d / "dst/.env.\xFE");
  EXPECT_NE(ff.has_value(), fe.has_value());
  EXPECT_EQ(ff.value_or("FF\n"), "FF\n");
  EXPECT_EQ(fe.value_or("FE\n"), "FE\n");
}

TEST(Hostile, ListedNamesAreWrittenUnderTheirShownText) {
  // A listed directory's files go to the target under the name's text.
  TempDir d;
  write_file(d / "src/sub/.env.\xFF", "FF\n");
  const RunResult r = run_tool({"--source", d / "src", "--target", d / "dst", "--location", "sub",
                                "--format", "json", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"copied\":2,\"failed\":0,\"files\":[\"sub/.env." + kFffd + "\",\"sub/.env." +
                       kFffd + "\"]}\n");
  EXPECT_EQ(read_file(d / "dst/sub/.env.\xFF"), "FF\n");
  EXPECT_EQ(read_file(d / "dst/sub/.env." + kFffd), "FF\n");
}

/// Runs the tool with its address space capped, so a reader whose memory
/// grows far beyond its input fails. AddressSanitizer reserves terabytes of
/// address space, so sanitized builds run without the cap.
RunResult run_with_memory_cap(const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr bool kSanitized = true;
#else
  constexpr bool kSanitized = false;
#endif
#else
  constexpr bool kSanitized = false;
#endif
  std::vector<std::string> argv;
  if (kSanitized) {
    argv = {tool_path()};
  } else {
    // 48 MiB: a few times what the tool needs, and a small fraction of what
    // a document tree of a million nested arrays would take.
    argv = {"bash", "-c", "ulimit -v 49152 && exec \"$0\" \"$@\"", tool_path()};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

TEST(Hostile, DeeplyNestedJsonFallsBackOrIsReadInBoundedMemory) {
  TempDir d;
  const std::string src = d / "src", dst = d / "dst", repo = d / "repo";
  write_file(src + "/apps/.env", "A\n");
  const std::vector<std::string> base{"--source", src,    "--target", dst,
                                      "--format", "json", "--quiet"};
  const std::string default_out = "{\"copied\":1,\"failed\":0,\"files\":[\"apps/.env\"]}\n";

  // A million unclosed arrays: malformed, so the default location list.
  write_file(repo + "/.velmora/options.json", std::string(1000000, '['));
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--repo", repo});
  RunResult r = run_with_memory_cap(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, default_out);

  // Deep nesting inside an ignored member is still well-formed JSON, and the
  // member after it counts.
  write_file(repo + "/.velmora/options.json", "{\"ignored\":" + std::string(500000, '[') +
                                                  std::string(500000, ']') +
                                                  ",\"copy_locations\":[\"apps\"]}\n");
  r = run_with_memory_cap(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"copied\":2,\"failed\":0,\"files\":[\"apps/.env\",\"apps/.env\"]}\n");

  // --locations-json is bounded by the kernel's limit on one argument
  // (128 KiB), which is still far deeper than any recursion could go.
  args = base;
  args.insert(args.end(), {"--locations-json", std::string(120000, '[')});
  r = run_with_memory_cap(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, default_out);
}

TEST(Hostile, StandardOutputThatCannotBeWritten) {
  // A vanished reader or a full device is an internal fault (101) as soon as
  // the tool writes; copies made before that stay made.
  struct Case {
    StdoutMode mode;
    std::vector<std::string> extra;
    int status;
    std::string err;  ///< expected on standard error (substring)
    bool copied;      ///< whether dst/.env holds the copy afterwards
  } cases[] = {
      // The banner is the first write: nothing has been copied yet.
      {StdoutMode::early_eof,
       {},
       101,
       "failed printing to stdout: Broken pipe (os error 32)",
       false},
      {StdoutMode::dev_full,
       {},
       101,
       "failed printing to stdout: No space left on device (os error 28)",
       false},
      // The report is the first write: every copy is done before it fails.
      {StdoutMode::early_eof,
       {"--format", "json", "--quiet"},
       101,
       "failed printing to stdout: Broken pipe (os error 32)",
       true},
      {StdoutMode::dev_full,
       {"--format", "boolean", "--quiet"},
       101,
       "failed printing to stdout: No space left on device (os error 28)",
       true},
      // Nothing is written at all, so nothing can fail.
      {StdoutMode::early_eof, {"--quiet"}, 0, "", true},
      // A descriptor 1 closed before the start is not a vanished reader: it
      // is read as /dev/null and the run completes.
      {StdoutMode::closed, {}, 0, "", true},
  };
  for (const Case& c : cases) {
    TempDir d;
    write_file(d / "src/.env", "A\n");
    std::vector<std::string> args{"--source", d / "src", "--target", d / "dst"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunOptions o;
    o.stdout_mode = c.mode;
    const RunResult r = run_tool(args, o);
    const std::string what = "mode " + std::to_string(static_cast<int>(c.mode)) + " with " +
                             std::to_string(c.extra.size()) + " extra words";
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << what;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
    }
    EXPECT_EQ(read_file(d / "dst/.env"),
              c.copied ? std::optional<std::string>("A\n") : std::nullopt)
        << what;
  }
}

TEST(Hostile, CopyingAFileOntoItselfLeavesItIntact) {
  // However the destination comes to name the source file (the same
  // directory, a link to it, a hard link, a symbolic link at the
  // destination), truncating it would empty the source.
  TempDir d;
  const std::string dir = d / "d";
  write_file(dir + "/.env", "A\n");
  write_file(dir + "/sub/.env.local", "B\n");
  make_link("d", d / "link");
  const std::string same = ": source and destination are the same file";
  const auto line = [&](const std::string& from, const std::string& to) {
    return "Failed to copy " + from + " to " + to + same + "\n";
  };

  // The same path: the target prunes every subdirectory, so "sub" is named.
  RunResult r = run_tool({"--source", dir, "--target", dir, "--location", "sub"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Copying .env files...\n" + line(dir + "/.env", dir + "/.env") +
                       line(dir + "/sub/.env.local", dir + "/sub/.env.local") +
                       "No environment files copied.\nCopy failures: 2\n");

  // A target reached through a symbolic link: no path matches, but the
  // source resolves to the target, so the walk keeps to the top level as
  // above, and every file meets itself.
  r = run_tool({"--source", dir, "--target", d / "link", "--location", "sub/.env.local"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Copying .env files...\n" + line(dir + "/.env", d / "link/.env") +
                       line(dir + "/sub/.env.local", d / "link/sub/.env.local") +
                       "No environment files copied.\nCopy failures: 2\n");

  // A target that is also the second root: its own files meet themselves.
  write_file(d / "other/.env.other", "O\n");
  r = run_tool({"--source", d / "other", "--target", dir, "--repo", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Copying .env files...\nCopied .env.other\n" +
                       line(dir + "/.env", dir + "/.env") +
                       "Environment files copied (1).\nCopy failures: 1\n");

  // Destinations that are a hard link and a symbolic link to the source; the
  // link leads out of the target, so it is not even followed.
  write_file(d / "s/.env", "HARD\n");
  write_file(d / "s/.env.sym", "SYM\n");
  make_dirs(d / "t");
  ASSERT_EQ(::link((d / "s/.env").c_str(), (d / "t/.env").c_str()), 0);
  make_link(d / "s/.env.sym", d / "t/.env.sym");
  r = run_tool({"--source", d / "s", "--target", d / "t", "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(line(d / "s/.env", d / "t/.env")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed to copy " + (d / "s/.env.sym") + " to " + (d / "t/.env.sym") +
                       ": the destination path leads outside the target worktree\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(lines_of(r.out).back(), "{\"copied\":0,\"failed\":2,\"files\":[]}");

  EXPECT_EQ(read_file(dir + "/.env"), "A\n");
  EXPECT_EQ(read_file(dir + "/sub/.env.local"), "B\n");
  EXPECT_EQ(read_file(d / "s/.env"), "HARD\n");
  EXPECT_EQ(read_file(d / "s/.env.sym"), "SYM\n");
}

}  // namespace
