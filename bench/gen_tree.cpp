#include "gen_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Names are made from these words by index, so every name is a pure function
// of a counter. None of them is "env"-like, and none of the fixed package
// names below can be formed from them.
constexpr std::array<std::string_view, 40> kWords = {
    "alpha",  "amber",  "arrow",  "atlas", "beacon", "birch", "bolt",    "cedar",
    "cinder", "comet",  "coral",  "delta", "ember",  "fable", "fern",    "flint",
    "gale",   "garnet", "harbor", "hazel", "iris",   "jade",  "juniper", "kite",
    "lumen",  "maple",  "meadow", "nova",  "onyx",   "orbit", "pebble",  "quartz",
    "raven",  "sable",  "spruce", "tidal", "umber",  "vale",  "willow",  "zephyr"};

// Counts of the repeated parts at scale 1; together with the fixed parts they
// come to about 200,000 entries. Only these grow with the scale, so the tree
// grows linearly.
constexpr double kHoistedPackages = 2200;
constexpr double kScopes = 40;
constexpr double kApps = 16;
constexpr double kWorkspacePackages = 80;
constexpr double kLooseObjects = 34000;
constexpr double kBranches = 150;
constexpr uint64_t kPackagesPerScope = 10;

// splitmix64: a fixed seed and one sequential stream, so the layout depends
// only on the order of generation, which is fixed.
struct Rng {
  uint64_t state = 0x7e1f0c0ffee5eedULL;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  /// Uniform in [lo, hi].
  uint64_t range(uint64_t lo, uint64_t hi) { return lo + next() % (hi - lo + 1); }
};

std::string word_name(uint64_t i) {
  std::string name(kWords[i % kWords.size()]);
  name += '-';
  name += kWords[(i / kWords.size()) % kWords.size()];
  if (i >= kWords.size() * kWords.size()) {
    name += '-';
    name += std::to_string(i / 1600);
  }
  return name;
}

std::string hex(uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return out;
}

class Builder {
 public:
  Builder(double scale, GenResult& result) : scale_(scale), result_(result) {}

  /// Count of a repeated part at this scale: never zero.
  uint64_t count(double base) const {
    auto n = static_cast<uint64_t>(std::llround(base * scale_));
    return n == 0 ? 1 : n;
  }
  bool ok() const { return result_.error.empty(); }
  Rng& rng() { return rng_; }

  void dir(const std::string& path) {
    if (!ok()) return;
    if (mkdir(path.c_str(), 0755) != 0) return fail("mkdir", path);
    ++result_.entries;
    if (keep_dirs_) dirs_.push_back(path);
  }

  void file(const std::string& path, std::string_view content = {}) {
    if (!ok()) return;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail("create", path);
    if (!content.empty() &&
        write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      close(fd);
      return fail("write", path);
    }
    close(fd);
    ++result_.entries;
  }

  /// An environment file that every tool must find.
  void env(const std::string& path,
           std::string_view content = "API_URL=http://localhost:3000\nSECRET=bench\n") {
    file(path, content);
    if (ok()) ++result_.env_files;
  }

  /// From now on, remembers every directory made, for spreading files later.
  void keep_dirs() { keep_dirs_ = true; }
  const std::vector<std::string>& dirs() const { return dirs_; }

  /// A file whose name looks like an environment file but is not one, or
  /// one that lies where the walk must not go.
  void decoy(const std::string& path) { file(path, "DECOY=1\n"); }

  /// |count| files named <word><suffix> in |path|.
  void files(const std::string& path, uint64_t n, std::string_view suffix) {
    for (uint64_t i = 0; i < n && ok(); ++i) {
      std::string name = path + "/";
      name += kWords[i % kWords.size()];
      if (i >= kWords.size()) name += std::to_string(i / kWords.size());
      name += suffix;
      file(name);
    }
  }

 private:
  void fail(const char* what, const std::string& path) {
    result_.error = std::string(what) + " " + path + ": " + std::strerror(errno);
  }

  double scale_;
  GenResult& result_;
  Rng rng_;
  bool keep_dirs_ = false;
  std::vector<std::string> dirs_;
};

/// The contents of one file for timing the copy: KEY=value lines, cut to a
/// size between kMinEnvSize and kMaxEnvSize. Drawn from its own stream, so
/// the tree's layout does not depend on how many such files there are.
std::string env_content(Rng& rng) {
  const auto size = static_cast<size_t>(rng.range(kMinEnvSize, kMaxEnvSize));
  std::string out;
  for (uint64_t i = 0; out.size() < size; ++i) {
    out += "BENCH_VALUE_" + std::to_string(i) + "=" + hex(rng.next(), 16) + "\n";
  }
  out.resize(size);
  out.back() = '\n';
  return out;
}

constexpr uint64_t kContentSeed = 0xc0ffee0dd5eedULL;

bool is_under(const std::string& path, const std::string& dir) {
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

/// Spreads |count| environment files evenly, in the order they were made,
/// over the directories of |b| that the walk visits: all but the root's own
/// .git and worktrees.
void spread_env_files(Builder& b, const std::string& root, uint64_t count) {
  std::vector<const std::string*> walked;
  for (const std::string& dir : b.dirs()) {
    if (!is_under(dir, root + "/.git") && !is_under(dir, root + "/worktrees"))
      walked.push_back(&dir);
  }
  Rng rng{kContentSeed};
  for (uint64_t k = 0; k < count && b.ok(); ++k) {
    const std::string& dir = *walked[k * walked.size() / count];
    b.env(dir + "/.env.bench-" + std::to_string(k), env_content(rng));
  }
}

/// One npm package as it lies in node_modules; |nest| allows a package-local
/// node_modules with a few packages of its own.
void make_package(Builder& b, const std::string& path, const std::string& name, bool nest,
                  uint64_t index) {
  b.dir(path);
  b.file(path + "/package.json", "{\"name\":\"" + name + "\",\"version\":\"1.0.0\"}\n");
  b.file(path + "/README.md");
  b.file(path + "/LICENSE");
  b.file(path + "/index.js");
  b.dir(path + "/lib");
  b.files(path + "/lib", b.rng().range(4, 30), ".js");
  uint64_t subdirs = b.rng().range(0, 3);
  for (uint64_t s = 0; s < subdirs; ++s) {
    std::string sub = path + "/lib/" + std::string(kWords[(index + s) % kWords.size()]);
    b.dir(sub);
    b.files(sub, b.rng().range(2, 12), ".js");
  }
  if (b.rng().range(0, 1) == 1) {
    b.dir(path + "/dist");
    b.files(path + "/dist", b.rng().range(2, 16), ".d.ts");
  }
  if (nest && index % 9 == 0) {
    b.dir(path + "/node_modules");
    uint64_t inner = b.rng().range(1, 3);
    for (uint64_t k = 0; k < inner; ++k) {
      std::string inner_name = word_name(index * 3 + k + 7);
      make_package(b, path + "/node_modules/" + inner_name, inner_name, false, index + k);
    }
  }
}

void make_node_modules(Builder& b, const std::string& root) {
  const std::string nm = root + "/node_modules";
  b.dir(nm);
  b.file(nm + "/.package-lock.json", "{}\n");
  b.dir(nm + "/.bin");
  b.files(nm + "/.bin", 40, "");
  uint64_t hoisted = b.count(kHoistedPackages);
  for (uint64_t i = 0; i < hoisted && b.ok(); ++i) {
    std::string name = word_name(i);
    make_package(b, nm + "/" + name, name, true, i);
  }
  uint64_t scopes = b.count(kScopes);
  const uint64_t per_scope = kPackagesPerScope;
  for (uint64_t s = 0; s < scopes && b.ok(); ++s) {
    std::string scope = nm + "/@" + std::string(kWords[s % kWords.size()]) +
                        (s >= kWords.size() ? std::to_string(s / kWords.size()) : "");
    b.dir(scope);
    for (uint64_t p = 0; p < per_scope && b.ok(); ++p) {
      std::string name = word_name(p + 800);
      make_package(b, scope + "/" + name, name, true, s * per_scope + p);
    }
  }

  // Known places inside node_modules, each made outside the counted loops.
  make_package(b, nm + "/dotenv-fixture", "dotenv-fixture", false, 1);
  b.env(nm + "/dotenv-fixture/.env");
  b.decoy(nm + "/dotenv-fixture/.envrc");
  b.dir(nm + "/@acme");
  make_package(b, nm + "/@acme/config", "@acme/config", false, 2);
  b.dir(nm + "/@acme/config/test");
  b.dir(nm + "/@acme/config/test/fixtures");
  b.env(nm + "/@acme/config/test/fixtures/.env.test");
  b.decoy(nm + "/@acme/config/test/fixtures/sample.env");
  make_package(b, nm + "/loader-host", "loader-host", false, 3);
  b.dir(nm + "/loader-host/node_modules");
  make_package(b, nm + "/loader-host/node_modules/inner-config", "inner-config", false, 4);
  b.env(nm + "/loader-host/node_modules/inner-config/.env");
}

/// One application: config at the top, a source tree of features, assets.
void make_app(Builder& b, const std::string& path, uint64_t index) {
  b.dir(path);
  b.file(path + "/package.json", "{\"private\":true}\n");
  b.file(path + "/tsconfig.json", "{}\n");
  b.file(path + "/next.config.js");
  b.file(path + "/README.md");
  b.env(path + "/.env");
  if (index % 3 == 0) b.env(path + "/.env.development");
  b.decoy(path + "/.env-sample");
  b.dir(path + "/src");
  b.dir(path + "/src/pages");
  b.files(path + "/src/pages", 20, ".tsx");
  b.dir(path + "/src/lib");
  b.files(path + "/src/lib", 15, ".ts");
  b.dir(path + "/src/features");
  for (uint64_t f = 0; f < 40 && b.ok(); ++f) {
    std::string feature = path + "/src/features/" + word_name(f + index);
    b.dir(feature);
    b.file(feature + "/index.ts");
    b.dir(feature + "/components");
    b.files(feature + "/components", b.rng().range(4, 16), ".tsx");
    b.dir(feature + "/hooks");
    b.files(feature + "/hooks", b.rng().range(1, 6), ".ts");
    b.dir(feature + "/__tests__");
    b.files(feature + "/__tests__", b.rng().range(2, 8), ".test.tsx");
  }
  b.dir(path + "/public");
  b.files(path + "/public", 30, ".svg");
  b.dir(path + "/tests");
  b.files(path + "/tests", 20, ".test.ts");
}

/// One workspace package with sources and tests.
void make_workspace_package(Builder& b, const std::string& path, uint64_t index) {
  b.dir(path);
  b.file(path + "/package.json", "{\"private\":true}\n");
  b.file(path + "/README.md");
  if (index % 5 == 0) b.env(path + "/.env.test");
  b.dir(path + "/src");
  b.files(path + "/src", 10, ".ts");
  for (uint64_t m = 0; m < 12 && b.ok(); ++m) {
    std::string module = path + "/src/" + word_name(m + 3 * index);
    b.dir(module);
    b.files(module, b.rng().range(6, 24), ".ts");
  }
  b.dir(path + "/tests");
  b.files(path + "/tests", b.rng().range(5, 20), ".test.ts");
}

/// The repository's own .git: refs, logs and many loose objects. Pruned by
/// every tool, so it costs only the directory entry at the root.
void make_git(Builder& b, const std::string& git, uint64_t objects, uint64_t branches) {
  b.dir(git);
  b.file(git + "/HEAD", "ref: refs/heads/main\n");
  b.file(git + "/config", "[core]\n\tbare = false\n");
  b.file(git + "/description");
  b.file(git + "/index");
  b.file(git + "/packed-refs");
  b.dir(git + "/hooks");
  b.files(git + "/hooks", 12, ".sample");
  b.dir(git + "/info");
  b.file(git + "/info/exclude");
  b.dir(git + "/refs");
  b.dir(git + "/refs/heads");
  b.files(git + "/refs/heads", branches, "");
  b.dir(git + "/refs/tags");
  b.files(git + "/refs/tags", branches / 3 + 1, "");
  b.dir(git + "/logs");
  b.file(git + "/logs/HEAD");
  b.dir(git + "/logs/refs");
  b.dir(git + "/logs/refs/heads");
  b.files(git + "/logs/refs/heads", branches, "");
  b.dir(git + "/objects");
  b.dir(git + "/objects/info");
  b.dir(git + "/objects/pack");
  for (uint64_t p = 0; p < 8; ++p) {
    std::string pack = git + "/objects/pack/pack-" + hex(p * 0x9e3779b97f4a7c15ULL, 16);
    b.file(pack + ".pack");
    b.file(pack + ".idx");
  }
  uint64_t fanout = objects < 256 ? objects : 256;
  for (uint64_t d = 0; d < fanout && b.ok(); ++d) b.dir(git + "/objects/" + hex(d, 2));
  for (uint64_t k = 0; k < objects && b.ok(); ++k) {
    uint64_t h = b.rng().next();
    b.file(git + "/objects/" + hex(k % fanout, 2) + "/" + hex(h, 16) + hex(k, 22));
  }
}

}  // namespace

GenResult generate_tree(const std::string& root, double scale, uint64_t extra_env_files) {
  GenResult result;
  Builder b(scale, result);
  if (extra_env_files > 0) b.keep_dirs();
  b.dir(root);
  if (!b.ok()) return result;
  // The root itself is not an entry below the root.
  result.entries = 0;

  // Top level: config, the known environment files and the decoys.
  b.file(root + "/package.json", "{\"private\":true,\"workspaces\":[\"apps/*\",\"packages/*\"]}\n");
  b.file(root + "/README.md");
  b.file(root + "/tsconfig.base.json", "{}\n");
  b.file(root + "/.gitignore", "node_modules/\n.env*\n");
  b.env(root + "/.env");
  b.env(root + "/.env.local");
  b.env(root + "/.env.example");
  b.env(root + "/.env.");  // exactly ".env." is a match
  for (const char* name : {".envrc", ".env-local", "x.env", ".ENV", ".env_backup", "env"}) {
    b.decoy(root + "/" + name);
  }
  // A directory named like an environment file is never one; a file inside
  // it may be.
  b.dir(root + "/.env.d");
  b.env(root + "/.env.d/.env");
  b.file(root + "/.env.d/README.md");
  // Only the root's own .git is pruned: a sibling with a longer name is not.
  b.dir(root + "/.git-old");
  b.env(root + "/.git-old/.env");

  make_git(b, root + "/.git", b.count(kLooseObjects), b.count(kBranches));
  b.decoy(root + "/.git/.env");

  // Linked worktrees kept under the root are pruned, with their files.
  b.dir(root + "/worktrees");
  for (uint64_t w = 0; w < 3 && b.ok(); ++w) {
    std::string wt = root + "/worktrees/" + word_name(w + 100);
    b.dir(wt);
    b.file(wt + "/.git", "gitdir: ../../.git/worktrees/x\n");
    b.decoy(wt + "/.env");
    b.dir(wt + "/src");
    b.files(wt + "/src", 60, ".ts");
  }

  make_node_modules(b, root);

  b.dir(root + "/apps");
  uint64_t apps = b.count(kApps);
  for (uint64_t a = 0; a < apps && b.ok(); ++a) make_app(b, root + "/apps/" + word_name(a), a);
  // A deep one, below the first app's first feature.
  std::string deep =
      root + "/apps/" + word_name(0) + "/src/features/" + word_name(0) + "/components/__fixtures__";
  b.dir(deep);
  for (const char* part : {"/deep", "/a", "/b", "/c"}) {
    deep += part;
    b.dir(deep);
  }
  b.env(deep + "/.env.deep");
  b.dir(root + "/apps/" + word_name(0) + "/.env.cache");
  b.file(root + "/apps/" + word_name(0) + "/.env.cache/state.json", "{}\n");

  b.dir(root + "/packages");
  uint64_t packages = b.count(kWorkspacePackages);
  for (uint64_t p = 0; p < packages && b.ok(); ++p) {
    make_workspace_package(b, root + "/packages/" + word_name(p + 200), p);
  }
  // A vendored repository with its own .git and worktrees: deeper than the
  // root, so both are walked like any other directory.
  std::string legacy = root + "/packages/legacy-tools";
  b.dir(legacy);
  b.file(legacy + "/package.json", "{\"private\":true}\n");
  make_git(b, legacy + "/.git", 64, 4);
  b.env(legacy + "/.git/.env");
  b.dir(legacy + "/worktrees");
  b.dir(legacy + "/worktrees/old");
  b.env(legacy + "/worktrees/old/.env.old");

  if (extra_env_files > 0) spread_env_files(b, root, extra_env_files);
  return result;
}

GenResult generate_flat(const std::string& root, uint64_t count, bool env_names) {
  GenResult result;
  Builder b(1, result);
  b.dir(root);
  result.entries = 0;
  const std::string prefix = root + (env_names ? "/.env.flat-" : "/_env.flat-");
  Rng rng{kContentSeed};
  for (uint64_t k = 0; k < count && b.ok(); ++k) {
    const std::string path = prefix + std::to_string(k);
    if (env_names) {
      b.env(path, env_content(rng));
    } else {
      b.file(path, env_content(rng));
    }
  }
  return result;
}
