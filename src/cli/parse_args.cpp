#include "cli/parse_args.h"

#include <algorithm>
#include <array>

#include "cli/command.h"
#include "cli/jaro.h"
#include "cli/scalar.h"
#include "common/utf8.h"

namespace {

/// An option written as a word of its own: it waits for the next word as its
/// value, then holds that value until it is settled.
struct Pending {
  ArgIndex index;
  std::optional<std::string> value;  ///< nullopt while it waits
};

/// Everything one walk over the words keeps.
struct ParseState {
  std::array<bool, kArgSpecs.size()> settled{};
  /// The arguments given so far, in the order first given; this is what the
  /// usage line of some errors lists. A repeated option drops out of it, an
  /// option that never got a value never enters it.
  std::vector<ArgIndex> used;
  std::optional<Pending> pending;
  bool end_of_options = false;

  std::optional<std::string> source, target, repo, locations_json;
  std::vector<std::string> location;
  OutputFormat format = OutputFormat::text;
  bool quiet = false;
};

using Failure = std::optional<ArgError>;

void add_once(std::vector<ArgIndex>& list, ArgIndex index) {
  if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
}

std::vector<std::string> ids_of(const std::vector<ArgIndex>& list) {
  std::vector<std::string> ids;
  for (ArgIndex i : list) ids.emplace_back(kArgSpecs[i].id);
  return ids;
}

std::vector<std::string> accepted_list(const ArgSpec& def) {
  std::vector<std::string> out;
  for (std::string_view v : accepted_values(def)) out.emplace_back(v);
  return out;
}

/// A missing or empty value: |value| of the error stays empty.
ArgError value_required(const ArgSpec& def) {
  ArgError e;
  e.kind = ArgErrorKind::ValueRequired;
  e.argument = display_form(def);
  e.valid_values = accepted_list(def);
  return e;
}

ArgError unexpected_word(std::string argument) {
  ArgError e;
  e.kind = ArgErrorKind::UnexpectedArgument;
  e.argument = std::move(argument);
  return e;
}

/// Converts |value| by the kind of |def|: the failure, if any.
Failure convert(const ArgSpec& def, const std::string& value) {
  switch (def.kind) {
    case ValueKind::path:
      if (value.empty()) return value_required(def);
      return std::nullopt;
    case ValueKind::text:
      if (!is_valid_utf8(value)) {
        ArgError e;
        e.kind = ArgErrorKind::InvalidUtf8;
        e.argument = display_form(def);
        e.value = lossy_utf8(value);
        return e;
      }
      return std::nullopt;
    case ValueKind::enumerated: {
      if (value.empty()) return value_required(def);
      const auto names = accepted_values(def);
      if (std::find(names.begin(), names.end(), value) != names.end()) return std::nullopt;
      ArgError e;
      e.kind = ArgErrorKind::InvalidValue;
      e.argument = display_form(def);
      e.value = lossy_utf8(value);
      e.valid_values = accepted_list(def);
      e.suggestion = best_suggestion(e.value, names);
      return e;
    }
    case ValueKind::flag:
    case ValueKind::help:
    case ValueKind::version:
      break;
  }
  return std::nullopt;
}

OutputFormat format_named(std::string_view name) {
  const auto names = accepted_values(kArgSpecs[*find_id("format")]);
  return static_cast<OutputFormat>(std::find(names.begin(), names.end(), name) - names.begin());
}

/// Checks and stores one occurrence of an argument. Order of the checks: a
/// value is present, the argument was not settled before (unless it may
/// repeat), the value converts.
Failure settle(ParseState& st, ArgIndex index, const std::optional<std::string>& value) {
  const ArgSpec& def = kArgSpecs[index];
  if (takes_value(def) && !value) return value_required(def);
  if (st.settled[index] && !def.repeatable) {
    st.used.erase(std::remove(st.used.begin(), st.used.end(), index), st.used.end());
    ArgError e;
    e.kind = ArgErrorKind::RepeatedArgument;
    e.argument = display_form(def);
    return e;
  }
  // From here on the option counts as given, even if its value is rejected.
  st.settled[index] = true;
  add_once(st.used, index);
  if (value) {
    if (Failure f = convert(def, *value)) return f;
  }

  switch (def.arg) {
    case ArgId::source:
      st.source = *value;
      break;
    case ArgId::target:
      st.target = *value;
      break;
    case ArgId::repo:
      st.repo = *value;
      break;
    case ArgId::location:
      st.location.push_back(*value);
      break;
    case ArgId::locations_json:
      st.locations_json = *value;
      break;
    case ArgId::format:
      st.format = format_named(*value);
      break;
    case ArgId::quiet:
      st.quiet = true;
      break;
    case ArgId::help:
    case ArgId::version:
      break;
  }
  return std::nullopt;
}

Failure settle_pending(ParseState& st) {
  if (!st.pending) return std::nullopt;
  const Pending pending = std::move(*st.pending);
  st.pending.reset();
  return settle(st, pending.index, pending.value);
}

/// For a word that fails on its own (an unknown option or short flag, a stray
/// word, a flag given a value): the pending option is settled for the record,
/// but its failure gives way to the word's.
void settle_pending_quietly(ParseState& st) {
  (void)settle_pending(st);
}

ArgError request(ValueKind kind) {
  ArgError e;
  e.kind = kind == ValueKind::help ? ArgErrorKind::HelpRequested : ArgErrorKind::VersionRequested;
  return e;
}

ArgError unknown_long(ParseState& st, std::string_view name) {
  settle_pending_quietly(st);
  const std::string typed = lossy_utf8(name);
  ArgError e = unexpected_word("--" + typed);
  e.from_long_option = true;
  std::array<std::string_view, kArgSpecs.size()> names;
  for (ArgIndex i = 0; i < kArgSpecs.size(); ++i) names[i] = kArgSpecs[i].long_name;
  std::vector<ArgIndex> used = st.used;
  if (std::optional<std::string> match = best_suggestion(typed, names)) {
    add_once(used, *find_long(*match));
    e.suggestion = "--" + *match;
  }
  e.used = ids_of(used);
  return e;
}

/// "--name" or "--name=value".
Failure long_option(ParseState& st, std::string_view body) {
  const std::size_t eq = body.find('=');
  const std::string_view name = body.substr(0, eq);
  std::optional<std::string> attached;
  if (eq != std::string_view::npos) attached = std::string(body.substr(eq + 1));

  const std::optional<ArgIndex> index = find_long(name);
  if (!index) return unknown_long(st, name);
  const ArgSpec& def = kArgSpecs[*index];

  if (!takes_value(def)) {
    if (attached) {
      // The usage line shows what was settled before this word; the required
      // arguments head every usage line anyway.
      std::vector<ArgIndex> used;
      for (ArgIndex i : st.used) {
        if (!kArgSpecs[i].required) used.push_back(i);
      }
      add_once(used, *index);
      settle_pending_quietly(st);
      ArgError e;
      e.kind = ArgErrorKind::UnexpectedValue;
      e.argument = display_form(def);
      e.value = lossy_utf8(*attached);
      e.used = ids_of(used);
      return e;
    }
    if (Failure f = settle_pending(st)) return f;
    if (def.kind == ValueKind::help || def.kind == ValueKind::version) return request(def.kind);
    return settle(st, *index, std::nullopt);
  }

  if (Failure f = settle_pending(st)) return f;
  if (attached) return settle(st, *index, attached);
  st.pending = Pending{*index, std::nullopt};
  return std::nullopt;
}

/// "-abc": only -h and -V exist and both end parsing, so the first character
/// decides.
ArgError short_flags(ParseState& st, std::string_view run) {
  const std::optional<Scalar> first = decode_scalar(run);
  if (!first) {
    // Bytes that are not a character: the rest of the word is shown as it
    // reads.
    settle_pending_quietly(st);
    std::string word = "-";
    append_lossy_utf8(word, run);
    return unexpected_word(word);
  }
  const std::optional<ArgIndex> index = find_short(first->value);
  if (!index) {
    settle_pending_quietly(st);
    std::string word = "-";
    word.append(run.substr(0, first->length));
    return unexpected_word(word);
  }
  if (Failure f = settle_pending(st)) return *f;
  return request(kArgSpecs[*index].kind);
}

Failure word(ParseState& st, const std::string& w) {
  if (st.end_of_options) {
    settle_pending_quietly(st);
    return unexpected_word(lossy_utf8(w));
  }
  if (w == "--") {
    st.end_of_options = true;
    return std::nullopt;
  }
  if (w.size() > 2 && w.starts_with("--")) return long_option(st, std::string_view(w).substr(2));
  if (w.size() > 1 && w[0] == '-') return short_flags(st, std::string_view(w).substr(1));
  if (st.pending && !st.pending->value) {
    st.pending->value = w;
    return std::nullopt;
  }
  settle_pending_quietly(st);
  return unexpected_word(lossy_utf8(w));
}

}  // namespace

std::variant<Args, ArgError> parse_words(const std::vector<std::string>& words) {
  ParseState st;
  for (const std::string& w : words) {
    if (Failure f = word(st, w)) return std::move(*f);
  }
  if (Failure f = settle_pending(st)) return std::move(*f);

  if (!st.source || !st.target) {
    ArgError e;
    e.kind = ArgErrorKind::MissingRequired;
    std::vector<ArgIndex> used = st.used;
    for (ArgIndex i = 0; i < kArgSpecs.size(); ++i) {
      if (kArgSpecs[i].required && !st.settled[i]) {
        e.missing.push_back(display_form(kArgSpecs[i]));
        add_once(used, i);
      }
    }
    e.used = ids_of(used);
    return e;
  }

  Args args;
  args.source = std::move(*st.source);
  args.target = std::move(*st.target);
  args.repo = std::move(st.repo);
  args.location = std::move(st.location);
  args.locations_json = std::move(st.locations_json);
  args.format = st.format;
  args.quiet = st.quiet;
  return args;
}

Args parse_args(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  std::variant<Args, ArgError> parsed = parse_words(words);
  if (ArgError* error = std::get_if<ArgError>(&parsed)) {
    emit_arg_error(*error, program_name(argc > 0 ? argv[0] : nullptr));
  }
  return std::move(std::get<Args>(parsed));
}
