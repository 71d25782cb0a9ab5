// What gets shipped beside the binary: the shell completions loaded in their
// real shells, the manual page run through the roff linters, an install into
// a staging directory, and the hook as the README shows it. A shell or linter that is not installed
// on this machine skips its test rather than failing it.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

std::string dist_file(const std::string& rel) {
  return source_dir() + "/dist/" + rel;
}

/// Every option the tool's own help text lists ("--source", "-h", ...); the
/// completions and the manual page must offer exactly these.
StringSet help_options() {
  const RunResult help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  StringSet options;
  bool in_options = false;
  for (const std::string& line : lines_of(help.out)) {
    if (line == "Options:") {
      in_options = true;
      continue;
    }
    if (!in_options) continue;
    size_t pos = 0;
    while (pos < line.size()) {
      const size_t start = line.find_first_not_of(' ', pos);
      if (start == std::string::npos) break;
      size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      std::string word = line.substr(start, end - start);
      if (!word.empty() && word.back() == ',') word.pop_back();
      if (word.size() >= 2 && word[0] == '-' && word != "--") options.insert(word);
      pos = end;
    }
  }
  return options;
}

/// The values the help text lists for --format, in its order.
Strings help_formats() {
  const RunResult help = run_tool({"--help"});
  const std::string open = "[possible values: ";
  const size_t start = help.out.find(open);
  if (start == std::string::npos) return {};
  const size_t end = help.out.find(']', start);
  const std::string list = help.out.substr(start + open.size(), end - start - open.size());
  Strings values;
  size_t pos = 0;
  for (;;) {
    const size_t comma = list.find(", ", pos);
    values.push_back(
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 2;
  }
  return values;
}

StringSet to_set(const Strings& v) {
  return StringSet(v.begin(), v.end());
}

// Loads the bash script in a clean shell and completes each line (a line
// ending in a space completes a new empty word). The replies of each line are
// printed one per line and closed by a marker line.
constexpr char kBashDriver[] = R"sh(
source "$1" || exit 3
shift
registered=$(complete -p tolvo_env_copy) || exit 4
fn=${registered#*-F }
fn=${fn%% *}
for line in "$@"; do
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn" tolvo_env_copy "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}"
  echo '@@end'
done
)sh";

/// Replies of the bash completion for each of |lines|, completed in |cwd|.
std::vector<StringSet> bash_complete(const Strings& lines, const std::string& cwd) {
  Strings argv{"bash",
               "--norc",
               "--noprofile",
               "-c",
               kBashDriver,
               "bash",
               dist_file("completions/tolvo_env_copy.bash")};
  argv.insert(argv.end(), lines.begin(), lines.end());
  const RunResult r = run_program(argv, cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<StringSet> replies(1);
  for (const std::string& line : lines_of(r.out)) {
    if (line == "@@end") {
      replies.emplace_back();
    } else {
      replies.back().insert(line);
    }
  }
  replies.pop_back();
  return replies;
}

// Drives an interactive zsh on a pseudo-terminal (zsh's own zpty module):
// loads compinit with the completion directory on $fpath, records every match
// the completion system adds, types the line and a tab, and exits. The typing
// waits for a marker so that it reaches the line editor, not the start-up.
// Arguments: fpath directory, file receiving the matches, line to complete.
constexpr char kZshDriver[] = R"zsh(
zmodload zsh/zpty || exit 3
zpty z zsh -f -i
zpty -w z "PS1='' PROMPT='' RPROMPT=''"
zpty -w z "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() { local -a m; builtin compadd -A m \"\$@\"; (( \${#m} )) && print -rl -- \$m >> ${(q)2}; builtin compadd \"\$@\"; }"
zpty -w z "echo READY-\$((40+2))"
zpty -r z junk '*READY-42*'
zpty -n -w z "$3"$'\t'
zpty -n -w z $'\C-u'
zpty -w z 'exit'
while zpty -r z chunk; do :; done
zpty -d z
exit 0
)zsh";

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(dir_ / "alpha");
    make_dirs(dir_ / "beta");
    write_file(dir_ / "afile", "");
  }
  TempDir dir_;
};

TEST_F(CompletionTest, BashOffersTheHelpTextsOptionsFormatsAndPaths) {
  if (!find_program("bash")) GTEST_SKIP() << "bash is not installed";
  const StringSet options = help_options();
  ASSERT_EQ(options.size(), 11u) << "unexpected help text";
  StringSet long_options;
  for (const std::string& o : options) {
    if (o.rfind("--", 0) == 0) long_options.insert(o);
  }

  const std::vector<StringSet> replies = bash_complete(
      {
          "tolvo_env_copy -",
          "tolvo_env_copy --",
          "tolvo_env_copy --lo",
          "tolvo_env_copy --format ",
          "tolvo_env_copy --format j",
          "tolvo_env_copy --source a",
          "tolvo_env_copy --target ",
          "tolvo_env_copy --location a",
          "tolvo_env_copy --locations-json ",
      },
      dir_.path());
  ASSERT_EQ(replies.size(), 9u);
  EXPECT_EQ(replies[0], options);
  EXPECT_EQ(replies[1], long_options);
  EXPECT_EQ(replies[2], (StringSet{"--location", "--locations-json"}));
  EXPECT_EQ(replies[3], to_set(help_formats()));
  EXPECT_EQ(replies[4], (StringSet{"json"}));
  EXPECT_EQ(replies[5], (StringSet{"alpha"})) << "directories only for a worktree";
  EXPECT_EQ(replies[6], (StringSet{"alpha", "beta"}));
  EXPECT_EQ(replies[7], (StringSet{"afile", "alpha"})) << "a location may be a file";
  EXPECT_EQ(replies[8], StringSet{});
}

TEST_F(CompletionTest, BashDropsOptionsAlreadyGivenButKeepsLocation) {
  if (!find_program("bash")) GTEST_SKIP() << "bash is not installed";
  const std::vector<StringSet> replies = bash_complete(
      {"tolvo_env_copy --source x --quiet --location y --", "tolvo_env_copy --format json --f"},
      dir_.path());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], (StringSet{"--target", "--repo", "--location", "--locations-json",
                                   "--format", "--help", "--version"}));
  EXPECT_EQ(replies[1], StringSet{});
}

TEST_F(CompletionTest, ZshOffersTheFormatValues) {
  if (!find_program("zsh")) GTEST_SKIP() << "zsh is not installed";
  if (!find_program("timeout")) GTEST_SKIP() << "timeout is not installed";
  const std::string driver = dir_ / "driver.zsh";
  const std::string matches = dir_ / "matches";
  write_file(driver, kZshDriver);
  // The generous limit only keeps a broken terminal set-up from hanging the
  // suite; a working run takes a fraction of it.
  const RunResult r = run_program({"timeout", "120", "zsh", "-f", driver, dist_file("completions"),
                                   matches, "tolvo_env_copy --format "},
                                  dir_.path());
  if (r.status == 3) GTEST_SKIP() << "zsh has no zpty module";
  ASSERT_EQ(r.status, 0) << r.err;
  const std::optional<std::string> found = read_file(matches);
  ASSERT_TRUE(found) << "the completion added no match";
  EXPECT_EQ(to_set(lines_of(*found)), to_set(help_formats()));
}

TEST_F(CompletionTest, FishOffersTheFormatValues) {
  if (!find_program("fish")) GTEST_SKIP() << "fish is not installed";
  const RunResult r =
      run_program({"fish", "--no-config", "-c", "source $argv[1]; and complete -C $argv[2]",
                   dist_file("completions/tolvo_env_copy.fish"), "tolvo_env_copy --format "},
                  dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  StringSet values;
  for (const std::string& line : lines_of(r.out)) values.insert(line.substr(0, line.find('\t')));
  EXPECT_EQ(values, to_set(help_formats()));
}

TEST(ManPageTest, GroffFindsNothingToWarnAbout) {
  if (!find_program("groff")) GTEST_SKIP() << "groff is not installed";
  const RunResult r =
      run_program({"groff", "-ww", "-z", "-mandoc", dist_file("man/tolvo_env_copy.1")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(ManPageTest, MandocLintIsClean) {
  if (!find_program("mandoc")) GTEST_SKIP() << "mandoc is not installed";
  const RunResult r =
      run_program({"mandoc", "-T", "lint", "-W", "warning", dist_file("man/tolvo_env_copy.1")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(ManPageTest, DocumentsEveryOptionOfTheHelpText) {
  const std::optional<std::string> page = read_file(dist_file("man/tolvo_env_copy.1"));
  ASSERT_TRUE(page);
  for (const std::string& option : help_options()) {
    // mdoc writes --source as "Fl -source" and -h as "Fl h".
    const std::string macro = "Fl " + option.substr(1);
    bool found = false;
    for (size_t at = page->find(macro); at != std::string::npos && !found;
         at = page->find(macro, at + 1)) {
      const size_t after = at + macro.size();
      found =
          after == page->size() || std::string(" \n,").find((*page)[after]) != std::string::npos;
    }
    EXPECT_TRUE(found) << option << " is not in the manual page";
  }
  for (const std::string& value : help_formats()) {
    EXPECT_NE(page->find("Cm " + value), std::string::npos) << value;
  }
}

TEST(InstallTest, PutsEveryFileInItsConventionalPlaceUnderDestdir) {
  if (!find_program("cmake")) GTEST_SKIP() << "cmake is not installed";
  if (!find_program("gzip")) GTEST_SKIP() << "gzip is not installed";
  TempDir stage;
  const RunResult r = run_program({"env", "DESTDIR=" + stage.path(), "cmake", "--install",
                                   build_dir(), "--prefix", "/opt/tec"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string bin = "opt/tec/bin/tolvo_env_copy";
  const std::string man = "opt/tec/share/man/man1/tolvo_env_copy.1.gz";
  const std::string bash = "opt/tec/share/bash-completion/completions/tolvo_env_copy";
  const std::string zsh = "opt/tec/share/zsh/site-functions/_tolvo_env_copy";
  const std::string fish = "opt/tec/share/fish/vendor_completions.d/tolvo_env_copy.fish";
  const std::string hook = "opt/tec/share/tolvo_env_copy/hooks/post-checkout";
  const std::string copyright = "opt/tec/share/doc/tolvo-env-copy/copyright";
  const std::string overrides = "opt/tec/share/lintian/overrides/tolvo-env-copy";
  EXPECT_EQ(files_under(stage.path()),
            (StringSet{bin, man, bash, zsh, fish, hook, copyright, overrides}));

  // Each file is the one its place is for, not a neighbour under a wrong name.
  const std::pair<std::string, std::string> sources[] = {
      {bash, "completions/tolvo_env_copy.bash"},
      {zsh, "completions/_tolvo_env_copy"},
      {fish, "completions/tolvo_env_copy.fish"},
      {hook, "hooks/post-checkout"},
      {copyright, "copyright"},
      {overrides, "lintian-overrides"},
  };
  for (const auto& [installed, source] : sources) {
    EXPECT_TRUE(read_file(stage / installed) == read_file(dist_file(source)))
        << installed << " is not a copy of dist/" << source;
  }
  const RunResult page = run_program({"gzip", "-d", "-c", stage / man});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(page.out == read_file(dist_file("man/tolvo_env_copy.1")))
      << man << " is not dist/man/tolvo_env_copy.1 compressed";

  EXPECT_EQ(file_mode(stage / bin) & 0111, 0111u);
  EXPECT_EQ(file_mode(stage / hook) & 0111, 0111u) << "git runs only executable hooks";
  const RunResult version = run_program({stage / bin, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tolvo-tui ", 0), 0u) << version.out;
}

// The README shows the hook as a code block for people to read before they
// install it; the block must be the shipped file, byte for byte.
TEST(HookFileTest, ReadmeShowsTheShippedHook) {
  const std::optional<std::string> readme = read_file(source_dir() + "/README.md");
  const std::optional<std::string> hook = read_file(dist_file("hooks/post-checkout"));
  ASSERT_TRUE(readme && hook);
  const std::string fence = "```sh\n";
  const size_t start = readme->find(fence + "#!/bin/sh\n");
  ASSERT_NE(start, std::string::npos) << "README.md has no code block starting with #!/bin/sh";
  EXPECT_EQ(readme->find(fence + "#!/bin/sh\n", start + 1), std::string::npos)
      << "more than one such block";
  const size_t body = start + fence.size();
  const size_t end = readme->find("\n```\n", body);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme->substr(body, end + 1 - body), *hook);
}

}  // namespace
