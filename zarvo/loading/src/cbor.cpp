// CBOR: our own reader of one data item (nesting bounded, lengths checked against the input
// before anything is allocated) and the item encoding of values.

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "data_rules.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/loading/loading.h"

namespace zarvo {

namespace {

using namespace loading;

// A reader failure in its debug form: the kind word and its data.
struct CborError {
  // cbor_decode prints this text inside its own parentheses, so a stray byte at offset 3 reads as
  // "failed to parse CBOR (Syntax(3))".
  std::string text;
};
template <class T>
using CborResult = std::expected<T, CborError>;

std::unexpected<CborError> io_eof() { return std::unexpected(CborError{"Io(unexpected end of input)"}); }
// The offset counts bytes from the start of the whole input, not from the start of the nested item
// that failed.
std::unexpected<CborError> syntax_error(std::size_t offset) {
  return std::unexpected(CborError{"Syntax(" + std::to_string(offset) + ")"});
}
std::unexpected<CborError> semantic(std::string_view message) {
  return std::unexpected(CborError{"Semantic(None, \"" + std::string(message) + "\")"});
}

// Widens half-precision bits without loss. With a biased exponent of 1 to 30 the hidden bit is
// added as 1024, so 0x3C00 (exponent 15, mantissa 0) becomes 1024 * 2^-10 = 1. Exponent 0 has no
// hidden bit and counts in steps of 2^-24. The sign is applied last, which keeps negative zero.
double half_to_double(std::uint16_t h) {
  const int exp = (h >> 10) & 0x1F;
  const int mant = h & 0x3FF;
  double v;
  if (exp == 0) v = std::ldexp(mant, -24);
  else if (exp != 31) v = std::ldexp(mant + 1024, exp - 25);
  else v = mant == 0 ? INFINITY : NAN;
  return (h & 0x8000) ? -v : v;
}

// Unwraps a result into a new local called `name`, or returns its error from the enclosing
// function. It expands to several statements and declares two variables, so it needs a block of
// its own and cannot be the single statement of an unbraced if or loop.
#define ZARVO_TRY_CBOR(name, expr)                              \
  auto name##_r = (expr);                                       \
  if (!name##_r) return std::unexpected(std::move(name##_r.error())); \
  auto name = std::move(*name##_r)

// A recursive reader over a borrowed view, so the data must outlive it. item reads a head and
// hands it to body, which calls item again for the children. at_ is the one shared cursor and
// stays at or below s_.size(), which the subtractions in be and length rely on.
class CborReader {
 public:
  explicit CborReader(std::string_view data) : s_(data) {}

  CborResult<Value> item(std::size_t depth) {
    ZARVO_TRY_CBOR(head, this->head());
    return body(head, depth);
  }

 private:
  // The decoded start of an item: the top three bits of its first byte are the major type and the
  // low five the info. The bytes 0x19 0x01 0xF4 give major 0, info 25 and arg 500.
  struct Head {
    std::uint8_t major;
    std::uint8_t info;
    std::uint64_t arg;  // the argument; unused for indefinite lengths (info 31)
    std::size_t offset;
  };

  std::string_view s_;
  std::size_t at_ = 0;

  CborResult<std::uint64_t> be(std::size_t n) {
    // Comparing with what is left, rather than adding n to at_, cannot overflow. On failure the
    // cursor stays where it was.
    if (s_.size() - at_ < n) return io_eof();
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(s_[at_ + i]);
    at_ += n;
    return v;
  }

  CborResult<Head> head() {
    if (at_ >= s_.size()) return io_eof();
    const std::size_t offset = at_;
    const auto b = static_cast<unsigned char>(s_[at_++]);
    Head h{static_cast<std::uint8_t>(b >> 5), static_cast<std::uint8_t>(b & 0x1F), 0, offset};
    // Info below 24 is the argument itself. 24 to 27 announce 1, 2, 4 or 8 big-endian bytes, which
    // is the shift by info - 24. 28 to 30 are refused here, so later code sees only valid heads or
    // the indefinite form 31.
    if (h.info < 24) {
      h.arg = h.info;
    } else if (h.info <= 27) {
      ZARVO_TRY_CBOR(v, be(std::size_t{1} << (h.info - 24)));
      h.arg = v;
    } else if (h.info != 31) {
      return syntax_error(offset);
    }
    return h;
  }

  // A definite length that the rest of the input can hold (each unit at least `unit` bytes).
  CborResult<std::size_t> length(const Head& h, std::size_t unit) {
    // The division keeps a huge argument from overflowing, as arg * unit could. With 6 bytes left
    // and a unit of 2, a map of 4 pairs is refused at once because 4 > 3. Passing this test also
    // means the cast to size_t loses nothing.
    if (h.arg > (s_.size() - at_) / unit) return io_eof();
    return static_cast<std::size_t>(h.arg);
  }

  // The bytes of a byte or text string, definite or in chunks of the same major type.
  CborResult<std::string> string_bytes(const Head& h) {
    if (h.info != 31) {
      ZARVO_TRY_CBOR(n, length(h, 1));
      std::string out(s_.substr(at_, n));
      at_ += n;
      return out;
    }
    std::string out;
    while (true) {
      if (at_ >= s_.size()) return io_eof();
      // The break byte has to be tested before head is called, because head would read it as an
      // ordinary major 7 item with info 31.
      if (static_cast<unsigned char>(s_[at_]) == 0xFF) {
        ++at_;
        return out;
      }
      ZARVO_TRY_CBOR(chunk, head());
      // Chunks must themselves be definite, so strings do not nest and this loop needs no depth
      // count.
      if (chunk.major != h.major || chunk.info == 31) return syntax_error(chunk.offset);
      ZARVO_TRY_CBOR(n, length(chunk, 1));
      out.append(s_.substr(at_, n));
      at_ += n;
    }
  }

  bool at_break() const { return at_ < s_.size() && static_cast<unsigned char>(s_[at_]) == 0xFF; }

  // What a map key that is not a text string was, for the refusal.
  CborResult<std::string> describe_key(const Head& h, std::size_t depth) {
    // Text keys are handled by the caller and do not come here. The simpler kinds are named from
    // the head alone without reading their contents, since the whole decode is about to fail
    // anyway.
    switch (h.major) {
      case 0: return "integer `" + std::to_string(h.arg) + "`";
      case 1: return "integer `" + int128_text(-1 - static_cast<__int128>(h.arg)) + "`";
      case 2: return std::string("byte array");
      case 4: return std::string("sequence");
      case 5: return std::string("map");
      default: {
        // Only major types 6 and 7 get this far. Tags fail inside body, and that error is passed
        // on in place of a key description. What does come back is a boolean, a float or none, and
        // none is described as "unit".
        ZARVO_TRY_CBOR(v, body(h, depth));
        if (v.is(Tag::Bool)) return std::string(v.as_bool() ? "boolean `true`" : "boolean `false`");
        if (v.is(Tag::Float)) return "floating point `" + float_text(v.as_float(), ExponentStyle::Yaml) + "`";
        return std::string("unit");
      }
    }
  }

  CborResult<Value> body(const Head& h, std::size_t depth) {
    switch (h.major) {
      case 0:
        if (h.info == 31) return syntax_error(h.offset);
        // Unsigned values above INT64_MAX become floats and may be rounded: 2^64 - 1 turns into
        // 2^64.
        if (h.arg <= static_cast<std::uint64_t>(INT64_MAX)) return Value::integer(static_cast<std::int64_t>(h.arg));
        return Value::float_(static_cast<double>(h.arg));
      case 1:
        if (h.info == 31) return syntax_error(h.offset);
        // A negative integer is stored as -1 - arg, so arg 499 means -500 and arg INT64_MAX gives
        // exactly INT64_MIN. Larger arguments do not fit and, unlike the large positive ones, are
        // refused.
        if (h.arg <= static_cast<std::uint64_t>(INT64_MAX)) return Value::integer(-1 - static_cast<std::int64_t>(h.arg));
        return semantic(invalid_type("integer `" + int128_text(-1 - static_cast<__int128>(h.arg)) + "` as i128"));
      case 2: {
        ZARVO_TRY_CBOR(b, string_bytes(h));
        return Value::bytes(Bytes::adopt(std::move(b)));
      }
      case 3: {
        // Taken after the head was read, so a UTF-8 fault in a text value is reported at the first
        // byte behind the head. A faulty map key is reported at its head instead.
        const std::size_t offset = at_;
        ZARVO_TRY_CBOR(b, string_bytes(h));
        // The check runs on the joined bytes, so a character split across two chunks is accepted.
        if (!valid_utf8(b)) return syntax_error(offset);
        return Value::str(Str(b));
      }
      case 4: {
        // The outermost item has depth 0, so 256 containers may be nested and the next one fails.
        // Scalars are not checked, since they do not recurse.
        if (depth + 1 > kCborNestingLimit) return std::unexpected(CborError{"RecursionLimitExceeded"});
        Array items;
        if (h.info == 31) {
          // At the end of the input at_break is false, so item runs and reports the missing break
          // as an end-of-input error.
          while (!at_break()) {
            ZARVO_TRY_CBOR(v, item(depth + 1));
            items.push_back(std::move(v));
          }
          ++at_;
        } else {
          ZARVO_TRY_CBOR(n, length(h, 1));
          for (std::size_t i = 0; i < n; ++i) {
            ZARVO_TRY_CBOR(v, item(depth + 1));
            items.push_back(std::move(v));
          }
        }
        return Value::array(std::move(items));
      }
      case 5: {
        if (depth + 1 > kCborNestingLimit) return std::unexpected(CborError{"RecursionLimitExceeded"});
        Dict dict;
        std::size_t left = 0;
        if (h.info != 31) {
          // Each pair takes at least two bytes, one for the key and one for the value.
          ZARVO_TRY_CBOR(n, length(h, 2));
          left = n;
        }
        // For a definite map the test also counts down. left wraps below zero when the loop ends,
        // but it is not read again.
        while (h.info == 31 ? !at_break() : left-- > 0) {
          ZARVO_TRY_CBOR(kh, head());
          if (kh.major != 3) {
            ZARVO_TRY_CBOR(found, describe_key(kh, depth + 1));
            return semantic(invalid_type(found, "str"));
          }
          ZARVO_TRY_CBOR(key, string_bytes(kh));
          if (!valid_utf8(key)) return syntax_error(kh.offset);
          // A break in place of a value is not caught by the loop test. It reaches body through
          // item and is refused there as "break".
          ZARVO_TRY_CBOR(v, item(depth + 1));
          dict.insert(Str(key), std::move(v));
        }
        if (h.info == 31) ++at_;
        // A one-entry map may come back as a datetime rather than a dictionary.
        return value_from_map(std::move(dict));
      }
      case 6: {
        if (depth + 1 > kCborNestingLimit) return std::unexpected(CborError{"RecursionLimitExceeded"});
        if (h.info == 31) return syntax_error(h.offset);
        // Tags 2 and 3 mark big integers held in a byte string. They are refused like other tags,
        // but the number is worked out so that the message can show it: the bytes 01 00 are 256
        // under tag 2 and -257 under tag 3. Sixteen bytes are the most that fit in n.
        if (h.arg == 2 || h.arg == 3) {
          const std::size_t save = at_;
          ZARVO_TRY_CBOR(inner, head());
          if (inner.major == 2 && inner.info != 31 && inner.arg <= 16) {
            ZARVO_TRY_CBOR(b, string_bytes(inner));
            unsigned __int128 n = 0;
            for (char c : b) n = (n << 8) | static_cast<unsigned char>(c);
            // Returned even when the number would fit in 64 bits; the tagged form is not
            // converted.
            if (h.arg == 2) return semantic(invalid_type("integer `" + uint128_text(n) + "` as u128"));
            // -1 - n must stay within the signed 128-bit range.
            if (n > (static_cast<unsigned __int128>(1) << 127) - 1) {
              return semantic("integer too large");
            }
            return semantic(invalid_type("integer `" + int128_text(-1 - static_cast<__int128>(n)) + "` as i128"));
          }
          // The content was not a short definite byte string, so the cursor goes back for item to
          // read it again from its head.
          at_ = save;
        }
        // The tagged item is read (so that its own faults are reported) and then refused.
        ZARVO_TRY_CBOR(inner, item(depth + 1));
        (void)inner;
        return semantic(invalid_type("enum"));
      }
      default: break;
    }
    // Major type 7: simple values and floats.
    switch (h.info) {
      case 20: return Value::boolean(false);
      case 21: return Value::boolean(true);
      case 22:
      case 23: return Value::none();
      case 25: return Value::float_(half_to_double(static_cast<std::uint16_t>(h.arg)));
      case 26: return Value::float_(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h.arg))));
      case 27: return Value::float_(std::bit_cast<double>(h.arg));
      // A break inside an indefinite container is consumed by the container's own loop, so one
      // that arrives here stands where an item was due.
      case 31: return semantic(invalid_type("break", "non-break"));
      default: return semantic(invalid_type("simple", "known simple value"));
    }
  }
#undef ZARVO_TRY_CBOR
};

// ---- writing ---------------------------------------------------------------------------------

void put_head(std::string& out, std::uint8_t major, std::uint64_t arg) {
  // Picks the shortest head: arguments below 24 go into the first byte, others follow in 1, 2, 4
  // or 8 big-endian bytes announced by info 24 to 27. For major 0, 23 is the single byte 0x17 and
  // 500 is 0x19 0x01 0xF4.
  const auto m = static_cast<char>(major << 5);
  if (arg < 24) {
    out += static_cast<char>(m | static_cast<char>(arg));
    return;
  }
  int n = arg <= 0xFF ? 1 : arg <= 0xFFFF ? 2 : arg <= 0xFFFFFFFFull ? 4 : 8;
  out += static_cast<char>(m | static_cast<char>(24 + (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3)));
  for (int i = n - 1; i >= 0; --i) out += static_cast<char>((arg >> (8 * i)) & 0xFF);
}

void put_text(std::string& out, std::string_view s) {
  put_head(out, 3, s.size());
  out += s;
}

// The half-precision bits of `v` when that form holds it exactly.
std::optional<std::uint16_t> as_half(double v) {
  // The sign bit is moved from bit 63 to bit 15. The later steps work on the absolute value and
  // put the sign back at the end.
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  if (std::isnan(v)) return std::nullopt;
  if (std::isinf(v)) return static_cast<std::uint16_t>(sign | 0x7C00);
  if (v == 0) return sign;
  int exp;
  const double frac = std::frexp(std::fabs(v), &exp);  // v = frac * 2^exp, frac in [0.5, 1)
  // Normal halves: exponents -14..15 (value 1.m * 2^(exp-1)), 10 fraction bits.
  if (exp - 1 >= -14 && exp - 1 <= 15) {
    // Scaling by 2^11 turns the fraction into the hidden bit plus ten mantissa bits, and anything
    // left after the point means the half is not exact. For 1.5, frac is 0.75 and exp is 1, so m
    // is 1536, mant is 512 and the bits are 0x3E00.
    const double m = std::ldexp(frac, 11);  // 1024..2047 when exact
    if (m != std::floor(m)) return std::nullopt;
    const auto mant = static_cast<std::uint16_t>(static_cast<int>(m) - 1024);
    return static_cast<std::uint16_t>(sign | ((exp - 1 + 15) << 10) | mant);
  }
  // Subnormal halves: multiples of 2^-24 below 2^-14.
  const double m = std::ldexp(std::fabs(v), 24);
  // Values too large for a half arrive here too: 65536 gives m = 2^40 and fails the bound. 2^-25
  // gives 0.5 and fails the whole-number test.
  if (m < 1024 && m == std::floor(m)) return static_cast<std::uint16_t>(sign | static_cast<int>(m));
  return std::nullopt;
}

void put_float(std::string& out, double v) {
  // Tries half, then single, then double, and takes the first that reads back as the same number.
  // 1.5 therefore takes three bytes and 0.1 takes nine. NaN equals nothing, so it ends up in the
  // double form.
  if (auto h = as_half(v); h && half_to_double(*h) == v) {
    out += static_cast<char>(0xF9);
    out += static_cast<char>(*h >> 8);
    out += static_cast<char>(*h & 0xFF);
    return;
  }
  const auto f = static_cast<float>(v);
  if (!std::isnan(v) && static_cast<double>(f) == v) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    out += static_cast<char>(0xFA);
    for (int i = 3; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return;
  }
  const auto bits = std::bit_cast<std::uint64_t>(v);
  out += static_cast<char>(0xFB);
  for (int i = 7; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

StrResult<void> value_to_cbor(const Value& v, std::string& out, std::size_t depth) {
  // Checked for every value, scalars included. The root has depth 0, so a value at depth 256 is
  // written and one at 257 fails. By then out already holds part of the encoding, which
  // cbor_encode drops.
  if (depth > kWriteNestingLimit) return std::unexpected(Str("Value(\"" + std::string(kRecursionLimit) + "\")"));
  switch (v.tag()) {
    case Tag::None: out += static_cast<char>(0xF6); return {};
    case Tag::Bool: out += static_cast<char>(v.as_bool() ? 0xF5 : 0xF4); return {};
    case Tag::Int: {
      const std::int64_t i = v.as_int();
      if (i >= 0) put_head(out, 0, static_cast<std::uint64_t>(i));
      else put_head(out, 1, static_cast<std::uint64_t>(-1 - i));
      return {};
    }
    case Tag::Float: put_float(out, v.as_float()); return {};
    case Tag::Symbol: {
      std::string s;
      const auto cp = static_cast<std::uint32_t>(v.as_symbol().get());
      // A symbol is written as text, so its code point is first turned into UTF-8 by size: U+20AC
      // takes the three-byte branch and becomes E2 82 AC.
      if (cp < 0x80) s += static_cast<char>(cp);
      else if (cp < 0x800) s += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
      else if (cp < 0x10000)
        s += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
      else
        s += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
      put_text(out, s);
      return {};
    }
    case Tag::Str: put_text(out, v.as_str().view()); return {};
    case Tag::Bytes: {
      const std::string_view b = v.as_bytes().view();
      put_head(out, 2, b.size());
      out += b;
      return {};
    }
    case Tag::Array: {
      const Array& a = v.as_array();
      put_head(out, 4, a.size());
      for (const Value& item : a) ZARVO_TRY_VOID(value_to_cbor(item, out, depth + 1));
      return {};
    }
    case Tag::Dict: {
      const Dict& d = v.as_dict();
      // The count goes out before the entries, so the loop must write exactly that many pairs.
      put_head(out, 5, d.size());
      for (std::size_t i = 0; i < d.size(); ++i) {
        put_text(out, d.key_at(i).view());
        ZARVO_TRY_VOID(value_to_cbor(d.value_at(i), out, depth + 1));
      }
      return {};
    }
    case Tag::Content: {
      const Content& c = v.as_content();
      Dict fields = content_fields(c);
      // Content becomes a map whose first entry, "func", holds the element name. The added 1
      // accounts for that entry and must change if more fixed entries are written.
      put_head(out, 5, 1 + fields.size());
      put_text(out, "func");
      put_text(out, content_element_name(c));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        put_text(out, fields.key_at(i).view());
        ZARVO_TRY_VOID(value_to_cbor(fields.value_at(i), out, depth + 1));
      }
      return {};
    }
    // Tags without a case above are written as the text of their repr, so decoding gives back a
    // string and not the original value.
    default: put_text(out, value_repr(v).view()); return {};
  }
}

}  // namespace

StrResult<Value> cbor_decode(std::string_view data) {
  // The reader is a temporary that borrows data only for this call.
  auto r = CborReader(data).item(0);
  if (!r) return std::unexpected(Str("failed to parse CBOR (" + r.error().text + ")"));
  return std::move(*r);
}

StrResult<Bytes> cbor_encode(const Value& value) {
  std::string out;
  auto r = value_to_cbor(value, out, 0);
  if (!r) return std::unexpected(Str("failed to encode value as CBOR (" + std::string(r.error().view()) + ")"));
  return Bytes::adopt(std::move(out));
}

}  // namespace zarvo
