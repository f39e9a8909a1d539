#include "pdf_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "zarvo/utils/work_account.h"

namespace zarvo::pdf {

namespace {
thread_local bool t_writing_failed = false;
}  // namespace

void detail::note_writing_failed() noexcept {
  t_writing_failed = true;
  if (WorkAccount* account = current_work_account()) account->mark_spent();
}

bool take_writing_failed() noexcept { return std::exchange(t_writing_failed, false); }

// The largest magnitude written: the largest float below 2^31. Larger numbers are whole and
// would be written as integers past the 32-bit range that readers take (some refuse them).
constexpr float kMaxMagnitude = 2147483520.0f;

namespace {

// Powers of ten up to 10^11: m * 10^p (below 2^61) and twice it fit in 64 bits.
constexpr std::uint64_t kPowersOf10[] = {1,         10,         100,         1000,         10000,       100000,
                                         1000000,   10000000,   100000000,   1000000000,   10000000000, 100000000000};

// The shortest fixed form of a float that is not whole, with 2^-14 <= |v| < 2^24 and at most
// eleven fraction digits (a page's coordinates and a text run's adjustments), by integer
// arithmetic: the characters std::to_chars gives in its shortest fixed form, in a fraction of
// its time. Returns nullptr for any other value.
//
// v is m * 2^-s. The fewest fraction digits p that read back as v are the first p for which
// the p-digit decimal nearest to v (ties to even) lies within half a unit in v's last place:
// no p-digit decimal is nearer, and no whole number reads back as a float below 2^24 that is
// not whole, so the integer digits are v's own. In this range that decimal never falls on an
// end of the interval, nor below v by less than half a unit where the float below is nearer
// (a power of two), so neither needs a rule of its own; every float of the range was checked.
char* write_fraction_f32(char* at, float v) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 150;
  if (exponent >= 0 || exponent < -37) return nullptr;  // whole or not finite; below 2^-14
  const auto s = static_cast<unsigned>(-exponent);
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const std::uint64_t below_unit = (std::uint64_t{1} << s) - 1;
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  for (std::size_t p = 1; p < std::size(kPowersOf10); ++p) {
    const std::uint64_t scaled = m * kPowersOf10[p];  // v * 10^p * 2^s
    std::uint64_t d = scaled >> s;
    const std::uint64_t rest = scaled & below_unit;
    if (rest > half || (rest == half && (d & 1) != 0)) ++d;
    // |d / 10^p - v| < 2^-s / 2, both sides times 10^p * 2^(s+1).
    const std::uint64_t at_d = d << (s + 1);
    const std::uint64_t twice = scaled * 2;
    if ((at_d > twice ? at_d - twice : twice - at_d) >= kPowersOf10[p]) continue;
    if (bits >> 31) *at++ = '-';
    at = std::to_chars(at, at + kMaxF32Chars, d / kPowersOf10[p]).ptr;
    *at++ = '.';
    std::uint64_t fraction = d % kPowersOf10[p];
    for (std::size_t k = p; k-- > 0; fraction /= 10) at[k] = static_cast<char>('0' + fraction % 10);
    return at + p;
  }
  return nullptr;
}

}  // namespace

char* write_f32(char* at, float v) noexcept {
  if (std::isnan(v)) v = 0.0f;
  v = std::clamp(v, -kMaxMagnitude, kMaxMagnitude);
  if (v == 0.0f) {
    *at = '0';
    return at + 1;
  }
  if (std::fabs(v) < 2147483648.0f && v == std::trunc(v)) {
    return std::to_chars(at, at + kMaxF32Chars, static_cast<std::int64_t>(v)).ptr;
  }
  if (char* end = write_fraction_f32(at, v)) return end;
  return std::to_chars(at, at + kMaxF32Chars, v, std::chars_format::fixed).ptr;
}

void write_f32(std::string& out, float v) {
  char buf[kMaxF32Chars];
  out.append(buf, write_f32(buf, v));
}

void write_i32(std::string& out, std::int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_name_regular(unsigned char c) {
  if (c < 0x21 || c > 0x7E) return false;
  switch (c) {
    case '#': case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return false;
    default:
      return true;
  }
}

// The code points of a UTF-8 text; a broken sequence gives U+FFFD for its first byte.
std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> cps;
  cps.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cps.push_back(0xFFFD);
      i += 1;
      continue;
    }
    cps.push_back(cp);
    i += len;
  }
  return cps;
}

}  // namespace

void write_name(std::string& out, std::string_view name) {
  out += '/';
  for (unsigned char c : name) {
    if (is_name_regular(c)) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

void write_string(std::string& out, std::string_view bytes) {
  out += '(';
  for (char ch : bytes) {
    switch (ch) {
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += ch;
    }
  }
  out += ')';
}

void write_text_string(std::string& out, std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c < 0x20 || c > 0x7E) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    write_string(out, utf8);
    return;
  }
  out += "<FEFF";
  write_utf16be_hex(out, utf8);
  out += '>';
}

void write_utf16be_hex(std::string& out, std::string_view utf8) {
  auto unit = [&](std::uint32_t u) {
    out += kHex[(u >> 12) & 15];
    out += kHex[(u >> 8) & 15];
    out += kHex[(u >> 4) & 15];
    out += kHex[u & 15];
  };
  for (char32_t cp : decode_utf8(utf8)) {
    if (cp >= 0x10000) {
      const std::uint32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(cp);
    }
  }
}

void write_matrix(Obj obj, double sx, double ky, double kx, double sy, double tx, double ty) {
  obj.array()
      .item_f32(static_cast<float>(sx))
      .item_f32(static_cast<float>(ky))
      .item_f32(static_cast<float>(kx))
      .item_f32(static_cast<float>(sy))
      .item_f32(static_cast<float>(tx))
      .item_f32(static_cast<float>(ty));
}

std::string uri_to_ascii(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    const bool keep = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
                      c != '`' && c != '{' && c != '|' && c != '}';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void Obj::ref(Ref r) {
  write_i32(*out_, r.num);
  *out_ += " 0 R";
}

Array Obj::array() { return Array(*out_); }
Dict Obj::dict() { return Dict(*out_); }

Array::Array(std::string& out) : out_(&out) { out += '['; }

Obj Array::push() {
  if (!first_) *out_ += ' ';
  first_ = false;
  return Obj(*out_);
}

void Array::finish() {
  if (!out_) return;
  *out_ += ']';
  out_ = nullptr;
}

Dict::Dict(std::string& out) : out_(&out) { out += "<<"; }

Obj Dict::insert(std::string_view key) {
  *out_ += "\n  ";
  write_name(*out_, key);
  *out_ += ' ';
  return Obj(*out_);
}

void Dict::finish() {
  if (!out_) return;
  *out_ += "\n>>";
  out_ = nullptr;
}

namespace {
std::string& begin_stream_obj(PdfFile& file, Ref r) {
  file.begin_obj(r);
  return file.buffer();
}
}  // namespace

StreamDict::StreamDict(PdfFile& file, Ref r, std::string_view data)
    : file_(&file), data_(data), dict_(begin_stream_obj(file, r)) {
  dict_.pair_i32("Length", static_cast<std::int32_t>(data.size()));
}

void StreamDict::finish() {
  if (done_) return;
  done_ = true;
  dict_.finish();
  std::string& out = file_->buffer();
  out += "\nstream\n";
  out += data_;
  out += "\nendstream";
  file_->end_obj();
}

PdfFile::PdfFile() {
  buf_ = "%PDF-1.7\n%\x80\x80\x80\x80\n\n";
  offsets_.assign(2, 0);
}

Obj PdfFile::begin_obj(Ref r) {
  if (r.num <= 0) throw std::logic_error("indirect reference out of valid range");
  if (static_cast<std::size_t>(r.num) >= offsets_.size()) offsets_.resize(static_cast<std::size_t>(r.num) + 1, 0);
  if (offsets_[r.num] != 0) throw std::logic_error("object written twice");
  offsets_[r.num] = buf_.size();
  write_i32(buf_, r.num);
  buf_ += " 0 obj\n";
  ++open_;
  return Obj(buf_);
}

void PdfFile::end_obj() {
  buf_ += "\nendobj\n\n";
  --open_;
}

Dict PdfFile::indirect_dict(Ref r) {
  begin_obj(r);
  return Dict(buf_);
}

std::string PdfFile::finish(std::int32_t max_ref, Ref root, Ref info, std::string_view id0, std::string_view id1) {
  if (take_writing_failed()) throw std::bad_alloc();
  if (open_ != 0) throw std::logic_error("an object of the file was left open");
  const std::size_t count = std::max<std::size_t>(offsets_.size(), static_cast<std::size_t>(max_ref) + 1);
  offsets_.resize(count, 0);
  const std::size_t xref = buf_.size();
  buf_ += "xref\n0 ";
  buf_ += std::to_string(count);
  buf_ += '\n';
  // Free entries are linked: each names the next free number, the last one 0.
  std::vector<std::size_t> next_free(count, 0);
  std::size_t next = 0;
  for (std::size_t i = count; i-- > 0;) {
    if (i == 0 || offsets_[i] == 0) {
      next_free[i] = next;
      next = i;
    }
  }
  char line[32];
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0 && offsets_[i] != 0) {
      std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offsets_[i]));
    } else {
      std::snprintf(line, sizeof line, "%010llu %05d f\r\n", static_cast<unsigned long long>(next_free[i]),
                    i == 0 ? 65535 : 0);
    }
    buf_ += line;
  }
  buf_ += "trailer\n";
  {
    Dict t(buf_);
    t.pair_i32("Size", static_cast<std::int32_t>(count));
    t.pair_ref("Root", root);
    t.pair_ref("Info", info);
    Array id = t.insert("ID").array();
    id.push().string(id0);
    id.push().string(id1);
  }
  buf_ += "\nstartxref\n";
  buf_ += std::to_string(xref);
  buf_ += "\n%%EOF";
  return std::move(buf_);
}

}  // namespace zarvo::pdf
