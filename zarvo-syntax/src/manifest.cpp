// Reading of `zarvo.toml`: the schema on top of the TOML reader. Records are read by one
// table rule (keys compared exactly, unknown keys skipped, entries in document order, the
// first failing value ends the reading) and accepted as arrays of their fields too.
#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

#include "zarvo/syntax/package.h"

namespace zarvo::syntax {
namespace {

using Result = std::expected<void, std::string>;

// Words a value for the "invalid type" messages. Scalars show their value, while arrays and tables
// are named by shape alone; what is left after those tests is a date, a time or both.
std::string describe(const toml::node& node) {
  std::ostringstream out;
  if (auto v = node.as_integer()) {
    out << "integer `" << v->get() << "`";
  } else if (auto f = node.as_floating_point()) {
    out << "floating point `" << f->get() << "`";
  } else if (auto b = node.as_boolean()) {
    out << "boolean `" << (b->get() ? "true" : "false") << "`";
  } else if (auto s = node.as_string()) {
    out << "string \"" << s->get() << "\"";
  } else if (node.is_array()) {
    out << "sequence";
  } else if (node.is_table()) {
    out << "map";
  } else {
    out << "date-time";
  }
  return out.str();
}

bool is_date_time(const toml::node& node) {
  return node.is_date() || node.is_time() || node.is_date_time();
}

// `out` is written only on success, so a failed read leaves the earlier value in place.
Result read_string(const toml::node& node, Str& out) {
  if (auto s = node.as_string()) {
    out = Str(s->get());
    return {};
  }
  return std::unexpected("invalid type: " + describe(node) + ", expected a string");
}

Result read_version(const toml::node& node, PackageVersion& out) {
  Str text;
  if (auto r = read_string(node, text); !r) return r;
  auto version = package_version_parse(text.view());
  if (!version) return std::unexpected(version.error());
  out = *version;
  return {};
}

// One field of a record: its key, whether it must be present, and how its value is read.
struct Field {
  std::string_view key;
  bool required;
  // The readers below capture their target by reference, so a field list must not outlive the
  // record it fills.
  std::function<Result(const toml::node&)> read;
};

// Fills a record through the readers in `fields` and returns the first error. Fields read before
// the failure keep their new values, so callers should drop a record whose reading failed.
Result read_record(const toml::node& node, std::string_view record, const std::vector<Field>& fields) {
  if (auto table = node.as_table()) {
    // Entries in the order they stand in the document, so that the first bad value written
    // is the one reported.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [key, value] : *table) entries.emplace_back(&key, &value);
    // A toml++ table iterates by key and not by position, hence the sort on line and then column.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      const auto& pa = a.first->source().begin;
      const auto& pb = b.first->source().begin;
      return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, value] : entries) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key->str()) continue;
        if (seen[i]) return std::unexpected("duplicate field `" + std::string(fields[i].key) + "`");
        seen[i] = true;
        if (auto r = fields[i].read(*value); !r) return r;
      }
    }
    // Absence is checked after all present values were read, so a bad value is reported ahead of a
    // missing key: an integer `version` in a package without `name` gives the type error.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) return std::unexpected("missing field `" + std::string(fields[i].key) + "`");
    }
    return {};
  }
  // In array form the fields are matched by position, and optional ones must be there too: three
  // elements for `PackageInfo` fail with "invalid length 3", since it lists four fields. Elements
  // beyond the last field are ignored.
  if (auto array = node.as_array()) {
    if (array->size() < fields.size()) {
      return std::unexpected("invalid length " + std::to_string(array->size()) + ", expected struct " +
                             std::string(record) + " with " + std::to_string(fields.size()) + " elements");
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (auto r = fields[i].read(*array->get(i)); !r) return r;
    }
    return {};
  }
  // A date-time is treated like a table with none of the known keys: for `PackageInfo` the answer
  // is "missing field `name`", not a type error.
  if (is_date_time(node)) {
    for (const Field& field : fields) {
      if (field.required) return std::unexpected("missing field `" + std::string(field.key) + "`");
    }
    return {};
  }
  return std::unexpected("invalid type: " + describe(node) + ", expected struct " + std::string(record));
}

Result read_package_info(const toml::node& node, PackageInfo& info) {
  std::vector<Field> fields = {
      {"name", true, [&](const toml::node& n) { return read_string(n, info.name); }},
      {"version", true, [&](const toml::node& n) { return read_version(n, info.version); }},
      {"entrypoint", true, [&](const toml::node& n) { return read_string(n, info.entrypoint); }},
      {"compiler", false,
       [&](const toml::node& n) {
         // Read into a local first, so that `compiler` stays unset unless the version parses.
         PackageVersion v;
         if (auto r = read_version(n, v); !r) return r;
         info.compiler = v;
         return Result{};
       }},
  };
  return read_record(node, "PackageInfo", fields);
}

Result read_template_info(const toml::node& node, TemplateInfo& info) {
  std::vector<Field> fields = {
      {"path", true, [&](const toml::node& n) { return read_string(n, info.path); }},
      {"entrypoint", true, [&](const toml::node& n) { return read_string(n, info.entrypoint); }},
  };
  return read_record(node, "TemplateInfo", fields);
}

}  // namespace

// Turns the parser's exception into an error string, then runs the document through the same
// record rule as the nested tables. Without a `package` entry the result is an error; without
// `template`, `template_` stays unset.
std::expected<PackageManifest, std::string> manifest_read(std::string_view text) {
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(std::string(error.description()));
  }
  PackageManifest manifest;
  std::vector<Field> fields = {
      {"package", true, [&](const toml::node& n) { return read_package_info(n, manifest.package); }},
      {"template", false,
       [&](const toml::node& n) {
         // Filled completely before it is stored, so a template that fails halfway does not reach
         // the manifest.
         TemplateInfo info;
         if (auto r = read_template_info(n, info); !r) return r;
         manifest.template_ = std::move(info);
         return Result{};
       }},
  };
  if (auto r = read_record(document, "PackageManifest", fields); !r) return std::unexpected(r.error());
  return manifest;
}

}  // namespace zarvo::syntax
