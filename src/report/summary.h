#ifndef TEC_REPORT_SUMMARY_H_
#define TEC_REPORT_SUMMARY_H_

#include <string>

#include "copy/copy_summary.h"
#include "error/fatal_error.h"

/// Prints the text summary: "Environment files copied (N)." or
/// "No environment files copied.", then "Copy failures: N" when any failed.
void write_text_summary(const CopySummary& summary);

/// Prints "true" when anything was copied, else "false".
void write_boolean_summary(const CopySummary& summary);

/// Builds the compact JSON document {"copied":N,"failed":M,"files":[...]}
/// into |out|. Returns the writer's error (and leaves |out| unspecified) if
/// the document cannot be built.
Status build_json_summary(const CopySummary& summary, std::string& out);

/// Builds the JSON document and, only when it is complete, prints it as one
/// line. Returns the writer's error without printing anything.
Status write_json_summary(const CopySummary& summary);

#endif  // TEC_REPORT_SUMMARY_H_
