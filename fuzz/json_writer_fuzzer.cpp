// Fuzzes the JSON report writer with hostile file names.
//
// Input: the first 8 bytes (little-endian, zero-padded when short) are the
// failure count; the rest is split at 0xFF bytes into file names. 0xFF can
// never appear in UTF-8, so every text a name can turn into stays reachable,
// NUL included.
//
// Names go through lossy_utf8, exactly as the copy records them, and the
// document must:
//  - be built without error, as one line;
//  - equal, byte for byte, the document written by the escape table below
//    (only 0x00-0x1F, '"' and '\' escaped; \b \t \n \f \r short forms;
//    lowercase \u00xx otherwise; "/", DEL and non-ASCII left alone);
//  - parse back with the reference decoder (reference_json.h) to the same
//    counts and the same texts, in order.
// Raw, possibly invalid names (which the copy never records) must not crash
// the writer either: it reports an error exactly when a name is not UTF-8,
// and otherwise writes a document the reference decoder accepts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "copy/copy_summary.h"
#include "fuzz_input.h"
#include "reference_json.h"
#include "report/summary.h"

namespace {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string expected_document(const CopySummary& s) {
  std::string out = "{\"copied\":" + std::to_string(s.copied) +
                    ",\"failed\":" + std::to_string(s.failed) + ",\"files\":[";
  for (size_t i = 0; i < s.files.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, s.files[i]);
  }
  out += "]}";
  return out;
}

/// The decoded text of |v| when it is a string that is UTF-8 text.
bool text_of(const RefJson& v, std::string& out) {
  return v.kind == RefJson::Kind::string && ref_encode_utf8(v.text, out);
}

/// Whether |v| is the number |n| written in plain decimal.
bool is_count(const RefJson& v, uint64_t n) {
  std::string token;
  return v.kind == RefJson::Kind::number && ref_encode_utf8(v.text, token) &&
         token == std::to_string(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t failed = 0;
  const size_t head = size < 8 ? size : 8;
  for (size_t i = 0; i < head; ++i) failed |= static_cast<uint64_t>(data[i]) << (8 * i);
  const std::vector<std::string> raw = split_bytes(data + head, size - head, '\xFF');

  CopySummary summary;
  summary.failed = failed;
  for (const std::string& name : raw) summary.files.push_back(lossy_utf8(name));
  summary.copied = summary.files.size();

  std::string doc;
  const Status status = build_json_summary(summary, doc);
  FUZZ_CHECK(!status.has_value());
  FUZZ_CHECK(doc == expected_document(summary));
  FUZZ_CHECK(doc.find('\n') == std::string::npos);

  RefJson back;
  FUZZ_CHECK(RefParser::parse(doc, back) == RefStatus::ok);
  FUZZ_CHECK(back.kind == RefJson::Kind::object && back.items.size() == 3);
  FUZZ_CHECK((back.names == std::vector<std::u32string>{U"copied", U"failed", U"files"}));
  FUZZ_CHECK(is_count(back.items[0], summary.copied));
  FUZZ_CHECK(is_count(back.items[1], summary.failed));
  const RefJson& files = back.items[2];
  FUZZ_CHECK(files.kind == RefJson::Kind::array && files.items.size() == summary.files.size());
  std::string text;
  for (size_t i = 0; i < files.items.size(); ++i) {
    FUZZ_CHECK(text_of(files.items[i], text) && text == summary.files[i]);
  }

  CopySummary raw_summary;
  raw_summary.files = raw;
  raw_summary.copied = raw.size();
  std::string raw_doc;
  bool all_utf8 = true;
  for (const std::string& name : raw) all_utf8 = all_utf8 && is_valid_utf8(name);
  const bool refused = build_json_summary(raw_summary, raw_doc).has_value();
  FUZZ_CHECK(refused != all_utf8);
  RefJson raw_back;
  if (!refused) FUZZ_CHECK(RefParser::parse(raw_doc, raw_back) == RefStatus::ok);
  return 0;
}
