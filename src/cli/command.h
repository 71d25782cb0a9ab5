#ifndef TEC_CLI_COMMAND_H_
#define TEC_CLI_COMMAND_H_

// The fixed definition of the command line: identity and the nine arguments
// in display order. The parser, the help text and the error messages all read
// this one table, so an argument is described in exactly one place.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// Name shown by the version line and used when word 0 gives no usable name.
inline constexpr std::string_view kCommandName = "tolvo-tui";
inline constexpr std::string_view kCommandVersion = "0.1.0";
inline constexpr std::string_view kCommandAbout = "Copy .env files between worktrees";

/// How an argument's value is checked and converted.
enum class ValueKind {
  path,        ///< non-empty byte string, kept as typed
  text,        ///< valid UTF-8, the empty string included
  enumerated,  ///< one of a fixed set of names (only --format)
  flag,        ///< takes no value
  help,        ///< built-in: ends parsing with the help text
  version,     ///< built-in: ends parsing with the version line
};

/// Which argument a table row is; the parser stores values by it.
enum class ArgId { source, target, repo, location, locations_json, format, quiet, help, version };

/// One row of the argument table.
struct ArgSpec {
  ArgId arg;
  std::string_view id;          ///< internal name, e.g. "locations_json"
  std::string_view long_name;   ///< without dashes, e.g. "locations-json"
  std::string_view value_name;  ///< empty for flags
  ValueKind kind;
  char short_flag;  ///< 0 when there is no short form
  std::string_view description;
  bool required;
  std::string_view default_value;  ///< empty when there is none
  bool repeatable;                 ///< may be given more than once
};

/// The names --format accepts, in OutputFormat order.
inline constexpr std::array<std::string_view, 3> kFormatNames = {"text", "json", "boolean"};

/// The argument table in display order: the seven arguments of the tool in
/// definition order, then help, then version.
inline constexpr std::array<ArgSpec, 9> kArgSpecs = {{
    {ArgId::source, "source", "source", "SOURCE", ValueKind::path, 0, "", true, "", false},
    {ArgId::target, "target", "target", "TARGET", ValueKind::path, 0, "", true, "", false},
    {ArgId::repo, "repo", "repo", "REPO", ValueKind::path, 0, "", false, "", false},
    {ArgId::location, "location", "location", "PATH", ValueKind::text, 0, "", false, "", true},
    {ArgId::locations_json, "locations_json", "locations-json", "JSON", ValueKind::text, 0, "",
     false, "", false},
    {ArgId::format, "format", "format", "FORMAT", ValueKind::enumerated, 0, "", false, "text",
     false},
    {ArgId::quiet, "quiet", "quiet", "", ValueKind::flag, 0, "", false, "", false},
    {ArgId::help, "help", "help", "", ValueKind::help, 'h', "Print help", false, "", false},
    {ArgId::version, "version", "version", "", ValueKind::version, 'V', "Print version", false, "",
     false},
}};

/// Index into kArgSpecs.
using ArgIndex = std::size_t;

/// True when the argument takes a value (path, text or enumerated).
bool takes_value(const ArgSpec& def);

/// The accepted values of |def| in display order; empty unless it is the
/// enumerated --format.
std::span<const std::string_view> accepted_values(const ArgSpec& def);

/// "--source <SOURCE>" for an option with a value, "--quiet" for a flag.
std::string display_form(const ArgSpec& def);

/// The argument whose long name (without dashes) is |name|, or nullopt.
std::optional<ArgIndex> find_long(std::string_view name);

/// The argument whose short flag is |c|, or nullopt.
std::optional<ArgIndex> find_short(char32_t c);

/// The argument whose id is |id|, or nullopt.
std::optional<ArgIndex> find_id(std::string_view id);

#endif  // TEC_CLI_COMMAND_H_
