#include "zarvo/foundations/numbering.h"

#include <algorithm>
#include <string>
#include <utility>

#include "zarvo/foundations/cast.h"
#include "src/utf8.h"

namespace zarvo {

namespace {

struct CountingSymbol {
  char32_t c;
  NumberingKind kind;
  // The symbol written back for each case.
  std::string_view lower;
  std::string_view upper;
};

// The symbols that end a piece, after ASCII capitals are lowered. 壹 is the formal (upper)
// form of 一; the traditional Chinese kind has no symbol of its own and writes back as 一.
constexpr CountingSymbol kSymbols[] = {
    {U'1', NumberingKind::Arabic, "1", "1"},
    {U'a', NumberingKind::Letter, "a", "A"},
    {U'i', NumberingKind::Roman, "i", "I"},
    {U'*', NumberingKind::Symbol, "*", "*"},
    {U'\u05D0', NumberingKind::Hebrew, "\u05D0", "\u05D0"},
    {U'\u4E00', NumberingKind::SimplifiedChinese, "\u4E00", "\u4E00"},
    {U'\u58F9', NumberingKind::SimplifiedChinese, "\u4E00", "\u4E00"},
    {U'\u3042', NumberingKind::HiraganaAiueo, "\u3042", "\u3042"},
    {U'\u3044', NumberingKind::HiraganaIroha, "\u3044", "\u3044"},
    {U'\u30A2', NumberingKind::KatakanaAiueo, "\u30A2", "\u30A2"},
    {U'\u30A4', NumberingKind::KatakanaIroha, "\u30A4", "\u30A4"},
    {U'\u3131', NumberingKind::KoreanJamo, "\u3131", "\u3131"},
    {U'\uAC00', NumberingKind::KoreanSyllable, "\uAC00", "\uAC00"},
};

const CountingSymbol* counting_symbol(char32_t c) {
  for (const CountingSymbol& s : kSymbols) {
    if (s.c == c) return &s;
  }
  return nullptr;
}

const CountingSymbol& symbol_of_kind(NumberingKind kind) {
  for (const CountingSymbol& s : kSymbols) {
    if (s.kind == kind) return s;
  }
  return kSymbols[5];  // the traditional Chinese kind writes back as 一
}

}  // namespace

StrResult<NumberingPattern> numbering_pattern_from_str(std::string_view text) {
  NumberingPattern out;
  std::size_t prefix_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const char32_t c = utf8_decode(text.substr(i), len);
    const char32_t lowered = (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
    if (const CountingSymbol* s = counting_symbol(lowered)) {
      // Of the symbols only A, I and 壹 are upper-case forms.
      const bool upper = (c >= U'A' && c <= U'Z') || c == U'\u58F9';
      out.pieces.push_back(NumberingPiece{Str(text.substr(prefix_start, i - prefix_start)), s->kind,
                                          upper ? NumberingCase::Upper : NumberingCase::Lower});
      prefix_start = i + len;
    }
    i += len;
  }
  if (out.pieces.empty()) return fail("invalid numbering pattern");
  out.suffix = Str(text.substr(prefix_start));
  return out;
}

Str numbering_pattern_to_str(const NumberingPattern& pattern) {
  std::string out;
  for (const NumberingPiece& p : pattern.pieces) {
    out += p.prefix.view();
    const CountingSymbol& s = symbol_of_kind(p.kind);
    out += p.letter_case == NumberingCase::Upper ? s.upper : s.lower;
  }
  out += pattern.suffix.view();
  return Str(out);
}

namespace {

std::string count_letters(std::uint64_t n, char first) {
  if (n == 0) return "-";
  std::string out;
  while (n > 0) {
    --n;
    out.insert(out.begin(), static_cast<char>(first + n % 26));
    n /= 26;
  }
  return out;
}

std::string count_roman(std::uint64_t n, bool upper) {
  if (n == 0) return "-";
  static constexpr std::pair<std::uint64_t, const char*> kTable[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  // Beyond a few thousand Roman numerals are a run of m's; keep the text bounded.
  if (n > 100000) return std::to_string(n);
  for (const auto& [value, text] : kTable) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  if (upper) {
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string count_symbols(std::uint64_t n) {
  static constexpr const char* kSymbols[] = {"*", "\u2020", "\u2021", "\u00a7", "\u00b6", "\u2016"};
  if (n == 0) return "-";
  const std::uint64_t times = (n - 1) / 6 + 1;
  if (times > 64) return std::to_string(n);
  std::string out;
  for (std::uint64_t i = 0; i < times; ++i) out += kSymbols[(n - 1) % 6];
  return out;
}

std::string count(std::uint64_t n, const NumberingPiece& piece) {
  const bool upper = piece.letter_case == NumberingCase::Upper;
  switch (piece.kind) {
    case NumberingKind::Letter: return count_letters(n, upper ? 'A' : 'a');
    case NumberingKind::Roman: return count_roman(n, upper);
    case NumberingKind::Symbol: return count_symbols(n);
    default: return std::to_string(n);
  }
}

}  // namespace

Str numbering_pattern_apply(const NumberingPattern& pattern, std::span<const std::uint64_t> numbers) {
  std::string out;
  if (pattern.pieces.empty()) return Str(out);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const NumberingPiece& piece = pattern.pieces[std::min(i, pattern.pieces.size() - 1)];
    if (i > 0 || !pattern.trimmed) out += piece.prefix.view();
    out += count(numbers[i], piece);
  }
  if (!pattern.trimmed) out += pattern.suffix.view();
  return Str(out);
}

Value Numbering::into_value() const {
  if (const auto* p = std::get_if<NumberingPattern>(&v)) return Value::str(numbering_pattern_to_str(*p));
  return Value::func(std::get<Function>(v));
}

void Numbering::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const auto* p = std::get_if<NumberingPattern>(&v)) {
    sink.write_size(p->pieces.size());
    for (const NumberingPiece& piece : p->pieces) {
      sink.write_str(piece.prefix.view());
      sink.write_u8(static_cast<std::uint8_t>(piece.kind));
      sink.write_u8(static_cast<std::uint8_t>(piece.letter_case));
    }
    sink.write_str(p->suffix.view());
    sink.write_u8(p->trimmed ? 1 : 0);
  } else {
    FieldOps<Function>::hash(sink, std::get<Function>(v));
  }
}

bool Numbering::equals(const Numbering& other, ContentPairs& deferred) const {
  if (v.index() != other.v.index()) return false;
  if (const auto* p = std::get_if<NumberingPattern>(&v)) return *p == std::get<NumberingPattern>(other.v);
  return FieldOps<Function>::eq(std::get<Function>(v), std::get<Function>(other.v), deferred);
}

StrResult<Numbering> numbering_from_value(Value v) {
  if (CastTraits<Str>::castable(v)) {
    ZARVO_TRY(text, str_from_value(std::move(v)));
    ZARVO_TRY(pattern, numbering_pattern_from_str(text.view()));
    return Numbering{std::move(pattern)};
  }
  if (CastTraits<Function>::castable(v)) {
    ZARVO_TRY(f, func_from_value(std::move(v)));
    return Numbering{std::move(f)};
  }
  return std::unexpected(input_spec_error(CastTraits<Numbering>::input(), v));
}

}  // namespace zarvo
