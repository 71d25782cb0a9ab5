/*
 * Drives one invocation from start to finish. The parsed arguments become absolute paths, then a
 * list of locations and a list of roots. copy_location is called once per location, all sharing
 * one CopySummary. The final switch reports from that summary.
 */
#include "run.h"

#include "cli/parse_args.h"
#include "copy/copy_location.h"
#include "error/output.h"
#include "locations/absolute_path.h"
#include "locations/locations.h"
#include "locations/roots.h"
#include "report/summary.h"

Status run(int argc, char** argv) {
  const Args args = parse_args(argc, argv);

  std::string source, target;
  std::optional<std::string> repo;
  if (Status e = absolute_path(args.source, source)) return e;
  if (Status e = absolute_path(args.target, target)) return e;
  if (args.repo) {
    // The optional is emplaced before the call so absolute_path has a string to write into. repo
    // stays empty when no repository was given.
    repo.emplace();
    if (Status e = absolute_path(*args.repo, *repo)) return e;
  }

  const std::vector<std::string> locations =
      resolve_locations(args.locations_json, args.location, repo);
  const std::vector<std::string> roots = collect_roots(source, repo);

  if (!args.quiet) print_line("Copying .env files...");
  CopySummary summary;
  for (const std::string& location : locations) {
    if (Status e = copy_location(location, roots, target, args.quiet, summary)) return e;
  }

  switch (args.format) {
    case OutputFormat::text:
      if (!args.quiet) write_text_summary(summary);
      return std::nullopt;
    case OutputFormat::boolean:
      write_boolean_summary(summary);
      return std::nullopt;
    case OutputFormat::json:
      return write_json_summary(summary);
  }
  return std::nullopt;
}
