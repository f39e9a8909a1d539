#include "shell/json_arguments.h"

#include <nlohmann/json.hpp>

#include "print/json_records.h"

namespace folivra::shell {
namespace {

using nlohmann::json;

// Checks the text without building it: the parser keeps its nesting on a heap stack, and
// counting here stops it at the first value beyond a bound.
class BoundedCheck final : public nlohmann::json_sax<json> {
 public:
  explicit BoundedCheck(JsonBounds bounds) : bounds_(bounds) {}

  std::string refusal;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool key(string_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    refusal = "the body is not valid JSON (at byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  bool value() {
    if (++values_ <= bounds_.max_values) return true;
    refusal = "more than " + std::to_string(bounds_.max_values) + " values";
    return false;
  }
  bool open() {
    if (++depth_ > bounds_.max_depth) {
      refusal = "nesting deeper than " + std::to_string(bounds_.max_depth) + " levels";
      return false;
    }
    return value();
  }
  bool close() {
    --depth_;
    return true;
  }

  JsonBounds bounds_;
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
};

// Stops at the first value of the top-level member it looks for.
class MemberFinder final : public nlohmann::json_sax<json> {
 public:
  explicit MemberFinder(std::string_view key) : key_(key) {}

  LeadingMember result;
  bool failed = false;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& s) override {
    if (!at_key_) return value();
    result = {LeadingMember::Kind::Found, std::move(s)};
    return false;
  }
  bool binary(binary_t&) override { return value(); }
  bool key(string_t& k) override {
    at_key_ = depth_ == 1 && k == key_;
    return true;
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed = true;
    return false;
  }

 private:
  bool value() {
    if (!at_key_) return true;
    result.kind = LeadingMember::Kind::Absent;  // the member is there, but no string
    return false;
  }
  bool open() {
    if (at_key_) return value();
    if (depth_ == 0 && seen_top_) return false;
    seen_top_ = true;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::string_view key_;
  std::size_t depth_ = 0;
  bool at_key_ = false;
  bool seen_top_ = false;
};

}  // namespace

LeadingMember leading_string_member(std::string_view start, std::string_view key, bool whole) {
  const auto first = start.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {whole ? LeadingMember::Kind::Absent : LeadingMember::Kind::Unknown, {}};
  if (start[first] != '{') return {LeadingMember::Kind::Absent, {}};
  MemberFinder finder(key);
  // The parser stops at the member's value; what it says of the rest does not matter.
  (void)json::sax_parse(start.begin(), start.end(), &finder, json::input_format_t::json, false);
  if (finder.result.kind != LeadingMember::Kind::Unknown) return std::move(finder.result);
  // Ended without the member: as a whole text, or at a fault of its own, it has none; a text
  // that merely stops may still bring it.
  return {whole ? LeadingMember::Kind::Absent : LeadingMember::Kind::Unknown, {}};
}

std::expected<std::string, std::string> accept_json_arguments(std::string text, JsonBounds bounds) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string("{}");
  if (text[first] != '{') return std::unexpected("the body must be one JSON object");
  // What the user interface sends passes the quick check; anything else goes through the JSON
  // library, which words the fault.
  if (json_records::is_well_formed(text, bounds.max_depth, bounds.max_values)) return text;
  BoundedCheck check(bounds);
  if (!json::sax_parse(text, &check)) {
    return std::unexpected(check.refusal.empty() ? std::string("the body is not valid JSON") : check.refusal);
  }
  return text;
}

}  // namespace folivra::shell
