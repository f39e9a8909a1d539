// CSV: our own reader. Fields are split at one ASCII delimiter, double quotes quote (a doubled
// quote stands for one), records end at LF, CR or CR LF, and every record must have as many
// fields as the first. Empty lines are skipped; a leading byte-order mark is dropped.

#include <string>
#include <vector>

#include "data_rules.h"
#include "zarvo/loading/loading.h"

namespace zarvo {

namespace {

using namespace loading;

class CsvReader {
 public:
  CsvReader(std::string_view data, char delimiter) : s_(data), delim_(delimiter) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") s_.remove_prefix(3);
  }

  // The next record's fields; none at the end of the input.
  std::optional<std::vector<std::string>> next() {
    while (at_ < s_.size() && (s_[at_] == '\n' || s_[at_] == '\r')) ++at_;  // empty lines
    if (at_ >= s_.size()) return std::nullopt;
    std::vector<std::string> fields(1);
    bool quoted = false;
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (quoted) {
        ++at_;
        if (c == '"') {
          if (at_ < s_.size() && s_[at_] == '"') {
            fields.back() += '"';
            ++at_;
          } else {
            quoted = false;
          }
        } else {
          fields.back() += c;
        }
        continue;
      }
      if (c == '\n' || c == '\r') {
        ++at_;
        if (c == '\r' && at_ < s_.size() && s_[at_] == '\n') ++at_;
        break;
      }
      ++at_;
      if (c == delim_) {
        fields.emplace_back();
      } else if (c == '"' && fields.back().empty()) {
        quoted = true;
        quote_at_ = at_ - 1;
      } else {
        fields.back() += c;
      }
    }
    if (quoted) unclosed_quote_ = quote_at_;
    return fields;
  }

  // Where a quote that the input never closed opened (an offset into the data).
  const std::optional<std::size_t>& unclosed_quote() const { return unclosed_quote_; }
  // The 1-based line of an offset, lines ending as records do.
  std::size_t line_of(std::size_t offset) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < s_.size(); ++i) {
      if (s_[i] == '\n' || (s_[i] == '\r' && (i + 1 >= s_.size() || s_[i + 1] != '\n'))) ++line;
    }
    return line;
  }

 private:
  std::string_view s_;
  char delim_;
  std::size_t at_ = 0;
  std::size_t quote_at_ = 0;
  std::optional<std::size_t> unclosed_quote_;
};

std::unexpected<Str> count_error(std::size_t found, std::size_t expected, std::size_t line) {
  return std::unexpected(Str("failed to parse CSV (found " + std::to_string(found) + " instead of " +
                             std::to_string(expected) + " fields in line " + std::to_string(line) + ")"));
}

std::unexpected<Str> quote_error(const CsvReader& reader) {
  return std::unexpected(Str("failed to parse CSV (unterminated quote in line " +
                             std::to_string(reader.line_of(*reader.unclosed_quote())) + ")"));
}

bool fields_utf8(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (!valid_utf8(f)) return false;
  return true;
}

}  // namespace

StrResult<Value> csv_decode(std::string_view data, char delimiter, CsvRowType row_type) {
  CsvReader reader(data, delimiter);
  Array rows;
  std::optional<std::vector<std::string>> header;
  std::size_t expected = 0;
  const std::size_t line_offset = row_type == CsvRowType::Array ? 1 : 2;
  if (row_type == CsvRowType::Dictionary) {
    header = reader.next();
    if (!header) return Value::array(std::move(rows));
    if (reader.unclosed_quote()) return quote_error(reader);
    if (!fields_utf8(*header)) return std::unexpected(Str("file is not valid utf-8"));
    expected = header->size();
  }
  for (std::size_t i = 0;; ++i) {
    auto record = reader.next();
    if (!record) break;
    if (reader.unclosed_quote()) return quote_error(reader);
    if (!header && i == 0) expected = record->size();
    if (record->size() != expected) return count_error(record->size(), expected, i + line_offset);
    if (!fields_utf8(*record)) return std::unexpected(Str("file is not valid utf-8"));
    if (header) {
      Dict row;
      for (std::size_t f = 0; f < record->size(); ++f) row.insert(Str((*header)[f]), Value::str(Str((*record)[f])));
      rows.push_back(Value::dict(std::move(row)));
    } else {
      Array row;
      for (std::string& f : *record) row.push_back(Value::str(Str(f)));
      rows.push_back(Value::array(std::move(row)));
    }
  }
  return Value::array(std::move(rows));
}

}  // namespace zarvo
