#include "locations/json_reader.h"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "locations/json_gaps.h"

namespace {

using Json = nlohmann::json;

/// The two top-level forms this reader knows.
enum class Form {
  string_array,    ///< --locations-json: an array of strings
  options_config,  ///< the settings file: an object, or a one-element array
};

/// Where the reader stands in the input. The library's parser keeps the
/// nesting itself (one bit per level, no recursion); this handler keeps only
/// a counter for ignored values, so deep nesting costs O(1) here.
enum class State {
  start,          ///< before the top-level value
  object_key,     ///< in the top-level object: a member name or its end
  ignored_value,  ///< after the name of a member that is ignored
  ignoring,       ///< inside an ignored array or object, |depth| levels down
  list_value,     ///< where the list goes: null or an array of strings
  list_elements,  ///< inside that array: strings or its end
  wrapper_end,    ///< the one-element top-level array must end here
  done,           ///< the top-level value is complete
};

constexpr std::string_view kListMember = "copy_locations";

/// SAX handler accepting exactly the two forms. Any event it does not expect
/// returns false, which ends the parse at once.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  Reader(Form form, std::string surrogate_marker)
      : form_(form), surrogate_marker_(std::move(surrogate_marker)) {}

  bool complete() const { return state_ == State::done; }
  /// The list read, absent when it was null or missing.
  std::optional<std::vector<std::string>>& list() { return list_; }

  bool null() override {
    if (state_ == State::list_value) {
      state_ = list_container_;
      return true;
    }
    return scalar();
  }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text

  bool string(string_t& value) override {
    if (state_ != State::list_elements) return scalar();
    if (held_lone_surrogate(value)) return false;
    list_->push_back(std::move(value));
    return true;
  }

  bool key(string_t& name) override {
    if (state_ == State::ignoring) return true;
    // Only names of the top-level object arrive here otherwise.
    if (held_lone_surrogate(name)) return false;
    if (name != kListMember) {
      state_ = State::ignored_value;
      return true;
    }
    if (seen_list_member_) return false;  // a second one, whatever its value
    seen_list_member_ = true;
    list_container_ = State::object_key;
    state_ = State::list_value;
    return true;
  }

  bool start_object(std::size_t) override {
    switch (state_) {
      case State::start:
        if (form_ != Form::options_config) return false;
        state_ = State::object_key;
        return true;
      default:
        return open_ignored();
    }
  }

  bool end_object() override {
    if (state_ == State::ignoring) return close_ignored();
    // The parser pairs brackets, so only the top-level object can end here.
    if (state_ != State::object_key) return false;
    state_ = State::done;
    return true;
  }

  bool start_array(std::size_t) override {
    switch (state_) {
      case State::start:
        if (form_ == Form::string_array) {
          list_.emplace();
          list_container_ = State::done;
          state_ = State::list_elements;
        } else {
          // The wrapper array: its one element stands for the member value.
          list_container_ = State::wrapper_end;
          state_ = State::list_value;
        }
        return true;
      case State::list_value:
        list_.emplace();
        state_ = State::list_elements;
        return true;
      default:
        return open_ignored();
    }
  }

  bool end_array() override {
    switch (state_) {
      case State::ignoring:
        return close_ignored();
      case State::list_elements:
        state_ = list_container_;
        return true;
      case State::wrapper_end:
        state_ = State::done;
        return true;
      default:
        return false;  // the wrapper array was empty
    }
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  /// A number, boolean, string or null that is not part of the list.
  bool scalar() {
    switch (state_) {
      case State::ignoring:
        return true;
      case State::ignored_value:
        state_ = State::object_key;
        return true;
      default:
        return false;
    }
  }

  bool open_ignored() {
    if (state_ == State::ignored_value) {
      state_ = State::ignoring;
      depth_ = 1;
      return true;
    }
    if (state_ == State::ignoring) {
      ++depth_;
      return true;
    }
    return false;
  }

  bool close_ignored() {
    if (--depth_ == 0) state_ = State::object_key;
    return true;
  }

  /// Whether a decoded string held a lone surrogate escape, which the gap
  /// pass turned into the marker character.
  bool held_lone_surrogate(const std::string& s) const {
    return !surrogate_marker_.empty() && s.find(surrogate_marker_) != std::string::npos;
  }

  const Form form_;
  const std::string surrogate_marker_;
  State state_ = State::start;
  State list_container_ = State::done;  ///< the state after the list ends
  std::size_t depth_ = 0;
  bool seen_list_member_ = false;
  std::optional<std::vector<std::string>> list_;
};

/// Parses |text| in |form|. Returns false when it is not exactly that form;
/// |list| then holds nothing of use.
bool parse(std::string_view text, Form form, std::optional<std::vector<std::string>>& list) {
  // The library skips a byte-order mark; strict JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  // The library also takes a NUL byte for the end of the input, so text after
  // one would go unseen. JSON text never holds a raw NUL (inside strings it
  // must be escaped), so any NUL makes the input malformed.
  if (text.find('\0') != std::string_view::npos) return false;
  try {
    GapRewrite rewrite;
    if (form == Form::options_config) rewrite = rewrite_json_gaps(text);
    const std::string_view input = rewrite.changed ? std::string_view(rewrite.text) : text;
    Reader reader(form, std::move(rewrite.surrogate_marker));
    if (!Json::sax_parse(input.begin(), input.end(), &reader, Json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false) ||
        !reader.complete()) {
      return false;
    }
    list = std::move(reader.list());
    return true;
  } catch (...) {
    // Nothing may escape this module; an input that cannot be read for any
    // reason (in practice only allocation can fail) is simply not usable.
    return false;
  }
}

}  // namespace

std::optional<std::vector<std::string>> decode_string_array(std::string_view text) {
  std::optional<std::vector<std::string>> list;
  if (!parse(text, Form::string_array, list)) return std::nullopt;
  return list;
}

std::optional<OptionsConfig> decode_options_config(std::string_view text) {
  OptionsConfig config;
  if (!parse(text, Form::options_config, config.copy_locations)) return std::nullopt;
  return config;
}
