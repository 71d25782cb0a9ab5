#include "report/summary.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "error/output.h"

void write_text_summary(const CopySummary& summary) {
  if (summary.copied > 0) {
    print_line("Environment files copied (" + std::to_string(summary.copied) + ").");
  } else {
    print_line("No environment files copied.");
  }
  if (summary.failed > 0) print_line("Copy failures: " + std::to_string(summary.failed));
}

void write_boolean_summary(const CopySummary& summary) {
  print_line(summary.copied > 0 ? "true" : "false");
}

Status build_json_summary(const CopySummary& summary, std::string& out) {
  // nlohmann's serializer escapes exactly the C0 controls (with \b \t \n \f
  // \r short forms and lowercase \u00xx otherwise), the quote and the
  // backslash, and with ensure_ascii off leaves "/", DEL and non-ASCII alone,
  // which is the document's contract. Its ordered_json keeps member order.
  try {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["copied"] = summary.copied;
    doc["failed"] = summary.failed;
    doc["files"] = summary.files;
    // Serialise straight into the caller's buffer; a typical document fits
    // the first reservation.
    out.clear();
    out.reserve(128);
    nlohmann::detail::serializer<nlohmann::ordered_json> writer(
        nlohmann::detail::output_adapter<char>(out), ' ',
        nlohmann::ordered_json::error_handler_t::strict);
    writer.dump(doc, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
  } catch (const std::exception& e) {
    return FatalError{e.what(), {}};
  }
  return std::nullopt;
}

Status write_json_summary(const CopySummary& summary) {
  std::string doc;
  if (Status e = build_json_summary(summary, doc)) return e;
  print_line(doc);
  return std::nullopt;
}
