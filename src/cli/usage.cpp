#include "cli/usage.h"

#include <algorithm>
#include <optional>

#include "cli/command.h"
#include "cli/style.h"

namespace {

/// In usage lines only the option name is literal; the value part is a
/// placeholder.
void append_usage_arg(std::string& out, const ArgSpec& def, bool colour) {
  out += ' ';
  append_styled(out, Style::literal, std::string("--") + std::string(def.long_name), colour);
  if (takes_value(def)) {
    append_styled(out, Style::placeholder, " <" + std::string(def.value_name) + ">", colour);
  }
}

void append_heading(std::string& out, std::string_view program, bool colour) {
  append_styled(out, Style::usage, "Usage:", colour);
  out += ' ';
  append_styled(out, Style::literal, program, colour);
}

/// " [OPTIONS]" stands for the optional arguments other than help and
/// version, so it is shown only when there is one.
bool has_optional_options() {
  return std::any_of(kArgSpecs.begin(), kArgSpecs.end(), [](const ArgSpec& def) {
    return !def.required && def.kind != ValueKind::help && def.kind != ValueKind::version;
  });
}

}  // namespace

void append_full_usage(std::string& out, std::string_view program, bool colour) {
  append_heading(out, program, colour);
  if (has_optional_options()) append_styled(out, Style::placeholder, " [OPTIONS]", colour);
  for (const ArgSpec& def : kArgSpecs) {
    if (def.required) append_usage_arg(out, def, colour);
  }
}

void append_context_usage(std::string& out, std::string_view program,
                          const std::vector<std::string>& used, bool colour) {
  append_heading(out, program, colour);
  std::vector<ArgIndex> shown;
  for (ArgIndex i = 0; i < kArgSpecs.size(); ++i) {
    if (kArgSpecs[i].required) shown.push_back(i);
  }
  for (const std::string& id : used) {
    const std::optional<ArgIndex> index = find_id(id);
    if (index && std::find(shown.begin(), shown.end(), *index) == shown.end()) {
      shown.push_back(*index);
    }
  }
  for (ArgIndex i : shown) append_usage_arg(out, kArgSpecs[i], colour);
}
