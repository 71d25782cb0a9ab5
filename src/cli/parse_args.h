#ifndef TEC_CLI_PARSE_ARGS_H_
#define TEC_CLI_PARSE_ARGS_H_

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/arg_error.h"
#include "cli/args.h"

/// Parses |words| (the argument vector without word 0) into Args, or returns
/// the ArgError that ends parsing (help and version requests included).
/// Pure: reads nothing else.
std::variant<Args, ArgError> parse_words(const std::vector<std::string>& words);

/// Parses the process's command line. Returns only on success; help, version
/// and argument errors are printed by emit_arg_error, which ends the process.
Args parse_args(int argc, char** argv);

#endif  // TEC_CLI_PARSE_ARGS_H_
