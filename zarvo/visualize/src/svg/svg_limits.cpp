#include "svg/svg_limits.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "raster/raster_codecs.h"

namespace zarvo::svg {

namespace {

// Enough of an embedded file for its header, even behind large JPEG metadata segments.
constexpr std::size_t kHeaderBytes = 256 * 1024;

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Decodes the start of base64 text (skipping white space) up to `limit` bytes.
std::string base64_prefix(std::string_view text, std::size_t limit) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (out.size() >= limit) break;
    const int v = base64_value(c);
    if (v < 0) {
      if (c == '=' || c == '"' || c == '\'' || c == ')' || c == '<') break;
      continue;  // white space and entity remnants
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::uint32_t be16(std::string_view d, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(d[at])} << 8) | static_cast<unsigned char>(d[at + 1]);
}

// What the parser and the renderer spend on each element, measured on documents of many small
// shapes on an idle core: about 3 KiB of tree (its style values are kept per element), some 5
// microseconds of parsing, 2 of styling and 5 of drawing. Styling matches every element against
// every selector of the style sheets, some 25 nanoseconds a match (10,000 elements under 10,000
// rules take a second). The worker is stopped at its share's end whatever these say: they refuse
// only the pictures that cannot fit it even on an idle core.
constexpr std::uint64_t kTreeBytesPerElement = 3 * 1024;
constexpr double kParseSecondsPerElement = 5e-6;
constexpr double kStyleSecondsPerElement = 2e-6;
constexpr double kStyleSecondsPerMatch = 25e-9;
constexpr double kDrawSecondsPerElement = 5e-6;

}  // namespace

std::uint64_t element_count(std::string_view svg) noexcept {
  std::uint64_t n = 0;
  for (std::size_t at = svg.find('<'); at != std::string_view::npos && at + 1 < svg.size(); at = svg.find('<', at + 1)) {
    const unsigned char c = static_cast<unsigned char>(svg[at + 1]);
    n += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
  }
  return n;
}

std::uint64_t tree_bytes(std::uint64_t elements, std::size_t text_bytes) noexcept {
  return elements * kTreeBytesPerElement + 2 * std::uint64_t{text_bytes};
}

double parse_seconds(std::uint64_t elements) noexcept {
  return static_cast<double>(elements) * kParseSecondsPerElement;
}

namespace {

// The selectors before the braces of a text: a rule's selector list ends at its brace, and the
// commas that part its selectors count since the last tag, brace or declaration's end.
std::uint64_t selectors_in(std::string_view text) noexcept {
  std::uint64_t selectors = 0, commas = 0;
  for (std::size_t at = text.find_first_of("{},;<"); at != std::string_view::npos; at = text.find_first_of("{},;<", at + 1)) {
    if (text[at] == ',') {
      ++commas;
      continue;
    }
    if (text[at] == '{') selectors += 1 + commas;
    commas = 0;
  }
  return selectors;
}

}  // namespace

std::uint64_t style_selectors(std::string_view svg) {
  std::uint64_t selectors = selectors_in(svg);
  // Style sheets given as base64 data (an `xml-stylesheet` reference or an import) are read by
  // the parser too; their text shows no braces here.
  for (std::size_t at = svg.find("data:"); at != std::string_view::npos; at = svg.find("data:", at + 5)) {
    const std::size_t comma = svg.find(',', at);
    if (comma == std::string_view::npos) break;
    const std::string_view header = svg.substr(at + 5, comma - at - 5);
    if (header.size() > 200 || header.find("css") == std::string_view::npos || header.find("base64") == std::string_view::npos)
      continue;
    selectors += selectors_in(base64_prefix(svg.substr(comma + 1), svg.size()));
  }
  return selectors;
}

double styling_seconds(std::uint64_t elements, std::uint64_t selectors) noexcept {
  // (in floating point: a style sheet's matches multiply and may run past any integer)
  return static_cast<double>(elements) * (kStyleSecondsPerElement + static_cast<double>(selectors) * kStyleSecondsPerMatch);
}

double drawing_seconds(std::uint64_t elements) noexcept {
  return static_cast<double>(elements) * kDrawSecondsPerElement;
}

namespace {

struct UseElement {
  std::string_view id, target;  // the element's id; a `use` element's reference, without '#'
  std::uint32_t parent;
  bool is_use;
};

constexpr std::uint32_t kNoParent = 0xFFFFFFFF;

// The name of a start tag (the text between '<' and '>'), without a namespace prefix, and the
// text of its attributes.
struct TagParts {
  std::string_view name, attrs;
};
TagParts tag_parts(std::string_view tag) {
  const std::size_t name_end = std::min(tag.find_first_of(" \t\r\n/"), tag.size());
  std::string_view name = tag.substr(0, name_end);
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return {name, tag.substr(name_end)};
}

// The value of attribute `name` in the attribute text of a start tag, if it has one.
std::optional<std::string_view> attribute_value(std::string_view attrs, std::string_view name) {
  for (std::size_t at = attrs.find(name); at != std::string_view::npos; at = attrs.find(name, at + 1)) {
    if (at > 0 && attrs[at - 1] != ' ' && attrs[at - 1] != '\t' && attrs[at - 1] != '\n' && attrs[at - 1] != '\r' &&
        attrs[at - 1] != ':')
      continue;
    std::size_t k = at + name.size();
    while (k < attrs.size() && (attrs[k] == ' ' || attrs[k] == '\t' || attrs[k] == '\n' || attrs[k] == '\r')) ++k;
    if (k >= attrs.size() || attrs[k] != '=') continue;
    ++k;
    while (k < attrs.size() && (attrs[k] == ' ' || attrs[k] == '\t' || attrs[k] == '\n' || attrs[k] == '\r')) ++k;
    if (k >= attrs.size() || (attrs[k] != '"' && attrs[k] != '\'')) continue;
    const std::size_t close = attrs.find(attrs[k], k + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return attrs.substr(k + 1, close - k - 1);
  }
  return std::nullopt;
}

// The elements of the document in order, with their parents, ids and references.
std::vector<UseElement> use_elements(std::string_view svg) {
  std::vector<UseElement> out;
  std::vector<std::uint32_t> open;
  std::size_t i = 0;
  const auto skip_past = [&](std::string_view end) {
    const std::size_t at = svg.find(end, i);
    i = at == std::string_view::npos ? svg.size() : at + end.size();
  };
  while ((i = svg.find('<', i)) != std::string_view::npos) {
    std::string_view rest = svg.substr(i);
    if (rest.starts_with("<!--")) {
      skip_past("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skip_past("]]>");
    } else if (rest.starts_with("<?")) {
      skip_past("?>");
    } else if (rest.starts_with("<!")) {
      skip_past(">");
    } else if (rest.starts_with("</")) {
      if (!open.empty()) open.pop_back();
      skip_past(">");
    } else {
      // A start tag: its end is the first '>' outside quotes.
      std::size_t k = 1;
      char quote = 0;
      while (k < rest.size() && (quote || rest[k] != '>')) {
        if (quote ? rest[k] == quote : rest[k] == '"' || rest[k] == '\'') quote = quote ? 0 : rest[k];
        ++k;
      }
      const std::string_view tag = rest.substr(1, k > 1 ? k - 1 : 0);
      const auto [name, attrs] = tag_parts(tag);
      UseElement e{attribute_value(attrs, "id").value_or(std::string_view()), {},
                   open.empty() ? kNoParent : open.back(), name == "use"};
      if (e.is_use)
        if (auto href = attribute_value(attrs, "href"); href && href->starts_with("#")) e.target = href->substr(1);
      out.push_back(e);
      if (!tag.ends_with("/")) open.push_back(static_cast<std::uint32_t>(out.size() - 1));
      i += k;
    }
  }
  return out;
}

}  // namespace

std::uint64_t use_instances(std::string_view svg) {
  if (svg.find("use") == std::string_view::npos) return 0;
  const std::vector<UseElement> elements = use_elements(svg);
  const std::size_t n = elements.size();
  std::unordered_map<std::string_view, std::uint32_t> by_id;
  for (std::size_t k = 0; k < n; ++k)
    if (!elements[k].id.empty()) by_id.emplace(elements[k].id, static_cast<std::uint32_t>(k));
  std::vector<std::vector<std::uint32_t>> children(n);
  std::vector<std::uint32_t> roots;
  for (std::size_t k = 0; k < n; ++k)
    (elements[k].parent == kNoParent ? roots : children[elements[k].parent]).push_back(static_cast<std::uint32_t>(k));
  // What each element draws, itself, its children and the tree a reference names, counted
  // without recursion (documents nest deeply); a reference back into its own tree counts
  // nothing (the renderer refuses it).
  const auto add = [](std::uint64_t a, std::uint64_t b) { return std::min(a + b, kManyInstances); };
  enum class State : std::uint8_t { New, Open, Done };
  std::vector<State> state(n, State::New);
  std::vector<std::uint64_t> drawn(n, 0);
  const auto parts_of = [&](std::uint32_t k) {
    std::vector<std::uint32_t> parts = children[k];
    if (elements[k].is_use)
      if (const auto it = by_id.find(elements[k].target); it != by_id.end()) parts.push_back(it->second);
    return parts;
  };
  std::uint64_t total = 0;
  for (const std::uint32_t root : roots) {
    std::vector<std::uint32_t> todo{root};
    while (!todo.empty()) {
      const std::uint32_t k = todo.back();
      if (state[k] == State::Done) {
        todo.pop_back();
        continue;
      }
      const std::vector<std::uint32_t> parts = parts_of(k);
      if (state[k] == State::New) {
        state[k] = State::Open;
        for (const std::uint32_t p : parts)
          if (state[p] == State::New) todo.push_back(p);
        continue;
      }
      std::uint64_t sum = 1;
      for (const std::uint32_t p : parts) sum = add(sum, state[p] == State::Done ? drawn[p] : 0);
      drawn[k] = sum;
      state[k] = State::Done;
      todo.pop_back();
    }
    total = add(total, drawn[root]);
  }
  return total > n ? total - n : 0;
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A number at the start of a text, and the rest of the text after it.
std::optional<std::pair<double, std::string_view>> leading_number(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  return std::pair(v, s.substr(static_cast<std::size_t>(end - s.data())));
}

// A positive length of the root in user units (72 per inch, the parser's font size 12);
// nothing for a percentage or what cannot be read.
std::optional<double> stated_length(std::string_view text) {
  const auto number = leading_number(text);
  if (!number || !(number->first > 0)) return std::nullopt;
  const std::string_view unit = trimmed(number->second);
  const struct {
    std::string_view unit;
    double factor;
  } units[] = {{"", 1}, {"px", 1}, {"pt", 1}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}, {"pc", 12}, {"em", 12}, {"ex", 6}};
  for (const auto& u : units)
    if (unit == u.unit) return number->first * u.factor;
  return std::nullopt;
}

}  // namespace

std::pair<double, double> stated_size(std::string_view svg) {
  constexpr double kDefaultSide = 100;
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    if (at + 1 >= svg.size() || svg[at + 1] == '?' || svg[at + 1] == '!') continue;
    const std::size_t close = svg.find('>', at);
    const std::string_view tag = svg.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1);
    const TagParts parts = tag_parts(tag);
    if (parts.name != "svg") break;
    const std::string_view attrs = parts.attrs;
    const auto length = [&](std::string_view attribute) {
      const auto value = attribute_value(attrs, attribute);
      return value ? stated_length(*value) : std::nullopt;
    };
    const std::optional<double> width = length("width"), height = length("height");
    if (width && height) return {*width, *height};
    if (const auto box = attribute_value(attrs, "viewBox")) {
      std::string_view rest = *box;
      double side[4] = {0, 0, 0, 0};
      bool read = true;
      for (double& v : side) {
        while (!rest.empty() && (rest.front() == ',' || rest.front() == ' ')) rest.remove_prefix(1);
        const auto number = leading_number(rest);
        if (!number) {
          read = false;
          break;
        }
        v = number->first;
        rest = number->second;
      }
      if (read && side[2] > 0 && side[3] > 0) return {side[2], side[3]};
    }
    return {width.value_or(kDefaultSide), height.value_or(kDefaultSide)};
  }
  return {kDefaultSide, kDefaultSide};
}

StrResult<std::string> gunzip_capped(std::string_view data, std::size_t cap) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected(Str("file is not compressed correctly"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0xFFFFFFFFu));
  std::string out;
  std::array<char, 64 * 1024> chunk;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return std::unexpected(Str("file is not compressed correctly"));
    }
    const std::size_t produced = chunk.size() - z.avail_out;
    if (out.size() + produced > cap) {
      inflateEnd(&z);
      return std::unexpected(Str(raster::kTooLarge));
    }
    out.append(chunk.data(), produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      // Input ended before the stream did.
      inflateEnd(&z);
      return std::unexpected(Str("file is not compressed correctly"));
    }
  }
  inflateEnd(&z);
  return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> raster_header_size(std::string_view d) noexcept {
  const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
  if (d.size() >= 24 && d.starts_with("\x89PNG") && d.substr(12, 4) == "IHDR") {
    return std::pair((be16(d, 16) << 16) | be16(d, 18), (be16(d, 20) << 16) | be16(d, 22));
  }
  if (d.size() >= 10 && (d.starts_with("GIF87a") || d.starts_with("GIF89a"))) {
    return std::pair(std::uint32_t{u8(6)} | (std::uint32_t{u8(7)} << 8), std::uint32_t{u8(8)} | (std::uint32_t{u8(9)} << 8));
  }
  if (d.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
    std::size_t pos = 2;
    while (pos + 4 <= d.size()) {
      if (u8(pos) != 0xFF) return std::nullopt;
      const unsigned marker = u8(pos + 1);
      if (marker == 0xFF) {
        ++pos;
        continue;
      }
      const std::uint32_t len = be16(d, pos + 2);
      const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof && pos + 9 <= d.size()) return std::pair(be16(d, pos + 7), be16(d, pos + 5));
      pos += 2 + len;
    }
  }
  return std::nullopt;
}

StrResult<void> check_embedded_images(std::string_view svg) {
  std::size_t at = 0;
  while ((at = svg.find("data:", at)) != std::string_view::npos) {
    at += 5;
    const std::size_t comma = svg.find(',', at);
    if (comma == std::string_view::npos) break;
    const std::string_view header = svg.substr(at, comma - at);
    if (header.size() > 200 || header.find("base64") == std::string_view::npos) continue;
    const std::string head = base64_prefix(svg.substr(comma + 1), kHeaderBytes);
    if (auto size = raster_header_size(head)) {
      if (size->first > 0 && size->second > 0 && !raster::within_budget(size->first, size->second, 4))
        return std::unexpected(Str(raster::kTooLarge));
    }
    at = comma + 1;
  }
  return {};
}

}  // namespace zarvo::svg
