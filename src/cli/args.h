#ifndef TEC_CLI_ARGS_H_
#define TEC_CLI_ARGS_H_

#include <optional>
#include <string>
#include <vector>

/// Which report ends the run. The order is the order shown in help and errors.
enum class OutputFormat { text, json, boolean };

/// The parsed command line. Paths are raw bytes as typed (not necessarily
/// UTF-8); texts are valid UTF-8.
struct Args {
  std::string source;
  std::string target;
  std::optional<std::string> repo;
  std::vector<std::string> location;
  std::optional<std::string> locations_json;
  OutputFormat format = OutputFormat::text;
  bool quiet = false;
};

#endif  // TEC_CLI_ARGS_H_
