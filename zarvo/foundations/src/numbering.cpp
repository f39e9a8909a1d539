/*
 * Parses numbering patterns such as "1.a)" into pieces, writes them back as text, and formats
 * numbers with them. A piece is the literal text before a counting symbol together with the kind
 * and case of that symbol; what follows the last symbol is the suffix. Formatting sends each
 * number through one dispatcher to the routine for its kind. A numbering is either such a pattern
 * or a function, and the last part of the code converts, hashes and compares the two alternatives.
 * Functions are only carried here, not called.
 */
#include "zarvo/foundations/numbering.h"

#include <algorithm>
#include <array>
#include <vector>
#include <string>
#include <utility>

#include "zarvo/foundations/cast.h"
#include "src/utf8.h"

namespace zarvo {

namespace {

// One row serves both directions: c is matched while parsing, and lower or upper is what the kind
// writes back.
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

// Null means that the character is literal text and belongs to a prefix or the suffix.
const CountingSymbol* counting_symbol(char32_t c) {
  for (const CountingSymbol& s : kSymbols) {
    if (s.c == c) return &s;
  }
  return nullptr;
}

// The first row of a kind wins, so the order of rows sharing a kind matters. The fallback is a
// fixed index: inserting a row before it would change what is written back.
const CountingSymbol& symbol_of_kind(NumberingKind kind) {
  for (const CountingSymbol& s : kSymbols) {
    if (s.kind == kind) return s;
  }
  return kSymbols[5];  // the traditional Chinese kind writes back as 一
}

}  // namespace

// Scans for counting symbols and cuts the text at each one. "(1.a)" gives the piece "(" with
// Arabic, the piece "." with lower-case Letter, and the suffix ")".
StrResult<NumberingPattern> numbering_pattern_from_str(std::string_view text) {
  NumberingPattern out;
  std::size_t prefix_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const char32_t c = utf8_decode(text.substr(i), len);
    // Lowering is only for the lookup; c keeps its original form for the case test below.
    const char32_t lowered = (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
    if (const CountingSymbol* s = counting_symbol(lowered)) {
      // Of the symbols only A, I and 壹 are upper-case forms.
      const bool upper = (c >= U'A' && c <= U'Z') || c == U'\u58F9';
      out.pieces.push_back(NumberingPiece{Str(text.substr(prefix_start, i - prefix_start)), s->kind,
                                          upper ? NumberingCase::Upper : NumberingCase::Lower});
      // Advances by the encoded length, as a symbol such as 一 takes three bytes in UTF-8.
      prefix_start = i + len;
    }
    i += len;
  }
  // A successfully parsed pattern therefore has at least one piece.
  if (out.pieces.empty()) return fail("invalid numbering pattern");
  out.suffix = Str(text.substr(prefix_start));
  return out;
}

// The reverse of parsing, except that the trimmed flag leaves no trace in the text.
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

// Bijective base N over an alphabet of UTF-8 characters of one byte length each.
std::string count_bijective(std::uint64_t n, std::span<const std::string_view> alphabet) {
  // Bijective numerals have no digit for zero.
  if (n == 0) return "-";
  std::vector<std::string_view> digits;
  const std::uint64_t base = alphabet.size();
  while (n > 0) {
    // Digits run from 1 to base, so one is taken off before each division. With 26 letters, 28
    // becomes 27: 27 % 26 = 1 gives "b" and 27 / 26 = 1 remains, which becomes 0 and gives "a".
    // The result is "ab".
    --n;
    digits.push_back(alphabet[n % base]);
    n /= base;
  }
  std::string out;
  // The digits were collected from the least significant up.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += *it;
  return out;
}

// Splits a UTF-8 text into its characters.
template <std::size_t N>
struct Alphabet {
  // The views point into the constructor's text, which must outlive the object. N has to equal the
  // number of characters: further ones are dropped, and missing ones would leave empty letters.
  std::array<std::string_view, N> letters{};
  explicit Alphabet(std::string_view text) {
    std::size_t i = 0;
    for (std::size_t at = 0; at < text.size() && i < N; ++i) {
      std::size_t len = 1;
      utf8_decode(text.substr(at), len);
      letters[i] = text.substr(at, len);
      at += len;
    }
  }
};

std::string count_letters(std::uint64_t n, bool upper) {
  static constexpr std::string_view kLower[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                                "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
  static constexpr std::string_view kUpper[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  return count_bijective(n, upper ? std::span<const std::string_view>(kUpper) : std::span<const std::string_view>(kLower));
}

std::string count_roman(std::uint64_t n, bool upper) {
  if (n == 0) return "N";
  // Without a limit the output would grow with n, since the largest table entry is repeated for
  // each million.
  if (n > kMaxRomanNumber) return std::to_string(n);
  // Barred letters (a combining overline after the letter) count thousands.
  static constexpr std::pair<std::uint64_t, std::string_view> kTable[] = {
      {1000000, "M\u0305"}, {500000, "D\u0305"}, {100000, "C\u0305"}, {50000, "L\u0305"}, {10000, "X\u0305"},
      {5000, "V\u0305"},    {4000, "I\u0305V\u0305"}, {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
      {100, "C"},           {90, "XC"},  {50, "L"},   {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},
      {4, "IV"},            {1, "I"}};
  std::string out;
  // Greedy subtraction, which relies on the table being in descending order with the subtractive
  // pairs included: 1994 gives M, CM, XC, IV.
  for (const auto& [value, text] : kTable) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  if (!upper) {
    // Only ASCII letters change; the bytes of the combining overline lie outside that range and
    // stay intact.
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string count_symbols(std::uint64_t n) {
  static constexpr std::string_view kSymbols[] = {"*", "\u2020", "\u2021", "\u00a7", "\u00b6", "\u2016"};
  if (n == 0) return "-";
  // Six symbols are used once each, then doubled, and so on. For 8, 7 / 6 + 1 = 2 repeats of the
  // symbol at 7 % 6 = 1 give "††". Zero must have returned already, or n - 1 would wrap.
  const std::uint64_t times = (n - 1) / 6 + 1;
  if (times > kMaxSymbolRepeats) return std::to_string(n);
  std::string out;
  for (std::uint64_t i = 0; i < times; ++i) out += kSymbols[(n - 1) % 6];
  return out;
}

std::string count_hebrew(std::uint64_t n) {
  if (n == 0) return "-";
  if (n > kMaxHebrewNumber) return std::to_string(n);
  static constexpr std::pair<std::uint64_t, std::string_view> kLetters[] = {
      {400, "\u05EA"}, {300, "\u05E9"}, {200, "\u05E8"}, {100, "\u05E7"}, {90, "\u05E6"}, {80, "\u05E4"},
      {70, "\u05E2"},  {60, "\u05E1"},  {50, "\u05E0"},  {40, "\u05DE"},  {30, "\u05DC"}, {20, "\u05DB"},
      {10, "\u05D9"},  {9, "\u05D8"},   {8, "\u05D7"},   {7, "\u05D6"},   {6, "\u05D5"},  {5, "\u05D4"},
      {4, "\u05D3"},   {3, "\u05D2"},   {2, "\u05D1"},   {1, "\u05D0"}};
  constexpr std::string_view kGeresh = "\u05F3", kGershayim = "\u05F4";
  std::string out;
  for (const auto& [value, letter] : kLetters) {
    while (n >= value) {
      // 15 and 16 are written 9+6 and 9+7, not as letters that spell a divine name.
      if (n == 15 || n == 16) {
        // The test looks at the remainder, so 115 first writes the letter for 100 and then ends
        // with this pair.
        out += "\u05D8";
        out += kGershayim;
        out += n == 15 ? "\u05D5" : "\u05D6";
        return out;
      }
      n -= value;
      // The last letter carries the mark: a lone letter is followed by a geresh, while in a longer
      // number the gershayim goes before the final letter. 25 is written as the letter for 20,
      // gershayim, the letter for 5.
      if (n == 0) {
        if (out.empty()) {
          out += letter;
          out += kGeresh;
        } else {
          out += kGershayim;
          out += letter;
        }
      } else {
        out += letter;
      }
    }
  }
  return out;
}

// The myriad scheme: 十, 百 and 千 inside groups of four digits, a unit for each power of ten
// thousand, 零 for skipped zeros.
std::string count_chinese(std::uint64_t n, bool traditional, bool formal) {
  static constexpr std::string_view kDigits[2][2][10] = {
      {{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
       {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"}},
      {{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
       {"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"}}};
  static constexpr std::string_view kSmall[2][3] = {{"十", "百", "千"}, {"拾", "佰", "仟"}};
  static constexpr std::string_view kMyriads[2][5] = {{"", "万", "亿", "兆", "京"}, {"", "萬", "億", "兆", "京"}};
  // The two flags serve as indices 0 and 1 into the tables.
  const auto& digits = kDigits[traditional][formal];
  const auto& small = kSmall[formal];
  if (n == 0) return std::string(digits[0]);
  std::uint64_t groups[5] = {};
  int top = 0;
  // Groups are stored lowest first. The largest 64-bit value has 20 decimal digits, so five groups
  // always suffice.
  for (std::uint64_t rest = n; rest > 0; rest /= 10000) groups[top++] = rest % 10000;
  std::string out;
  bool pending_zero = false;
  for (int g = top - 1; g >= 0; --g) {
    const std::uint64_t group = groups[g];
    if (group == 0) {
      pending_zero = !out.empty();
      continue;
    }
    // One zero stands for a skipped group, for leading zeros in this group, or for both: 10001
    // splits into 1 and 1 and gives 一万零一. Zero groups at the end write nothing, because the flag
    // is only used when a later group has digits.
    if (!out.empty() && (pending_zero || group < 1000)) out += digits[0];
    pending_zero = false;
    const std::uint64_t d[4] = {group / 1000, group / 100 % 10, group / 10 % 10, group % 10};
    bool zero_run = false, written = false;
    for (int i = 0; i < 4; ++i) {
      if (d[i] == 0) {
        // Counts only zeros after a written digit; leading ones were handled before the loop. The
        // zero is written when another digit follows, so 1001 gives 一千零一 and 1100 gives 一千一百.
        zero_run = written;
        continue;
      }
      if (zero_run) out += digits[0];
      zero_run = false;
      // Everyday numbers from 10 to 19 begin with 十 alone.
      const bool bare_ten = i == 2 && d[i] == 1 && !written && out.empty() && !formal;
      // 12 gives 十二, but 110 gives 一百一十 because something has already been written.
      if (!bare_ten) out += digits[d[i]];
      // Positions 0, 1 and 2 are thousands, hundreds and tens, while the unit table runs upwards
      // from ten.
      if (i < 3) out += small[2 - i];
      written = true;
    }
    out += kMyriads[traditional][g];
  }
  return out;
}

// The case matters only for letters, Roman numerals and the Chinese kinds, where upper selects the
// formal digits; the others ignore it.
std::string count(std::uint64_t n, NumberingKind kind, NumberingCase letter_case) {
  const bool upper = letter_case == NumberingCase::Upper;
  switch (kind) {
    case NumberingKind::Arabic: return std::to_string(n);
    case NumberingKind::Letter: return count_letters(n, upper);
    case NumberingKind::Roman: return count_roman(n, upper);
    case NumberingKind::Symbol: return count_symbols(n);
    case NumberingKind::Hebrew: return count_hebrew(n);
    case NumberingKind::SimplifiedChinese: return count_chinese(n, false, upper);
    case NumberingKind::TraditionalChinese: return count_chinese(n, true, upper);
    case NumberingKind::HiraganaAiueo: {
      // Split once, on first use. The views stay valid because a string literal lives as long as
      // the program.
      static const Alphabet<46> kA("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん");
      return count_bijective(n, kA.letters);
    }
    case NumberingKind::HiraganaIroha: {
      static const Alphabet<47> kA("いろはにほへとちりぬるをわかよたれそつねならむうゐのおくやまけふこえてあさきゆめみしゑひもせす");
      return count_bijective(n, kA.letters);
    }
    case NumberingKind::KatakanaAiueo: {
      static const Alphabet<46> kA("アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン");
      return count_bijective(n, kA.letters);
    }
    case NumberingKind::KatakanaIroha: {
      static const Alphabet<47> kA("イロハニホヘトチリヌルヲワカヨタレソツネナラムウヰノオクヤマケフコエテアサキユメミシヱヒモセス");
      return count_bijective(n, kA.letters);
    }
    case NumberingKind::KoreanJamo: {
      static const Alphabet<14> kA("ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ");
      return count_bijective(n, kA.letters);
    }
    case NumberingKind::KoreanSyllable: {
      static const Alphabet<14> kA("가나다라마바사아자차카타파하");
      return count_bijective(n, kA.letters);
    }
  }
  // Reached only by a kind value that matches none of the cases.
  return std::to_string(n);
}

}  // namespace

Str numbering_kind_apply(NumberingKind kind, std::uint64_t n, NumberingCase letter_case) {
  return Str(count(n, kind, letter_case));
}

// Pairs numbers with pieces in order. Pieces without a number are left out, but the suffix is
// still written: "1.a)" applied to 3 gives "3)", and applied to 3, 2 gives "3.b)".
Str numbering_pattern_apply(const NumberingPattern& pattern, std::span<const std::uint64_t> numbers) {
  std::string out;
  if (pattern.pieces.empty()) return Str(out);
  const std::size_t pieces = pattern.pieces.size();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i < pieces) {
      const NumberingPiece& piece = pattern.pieces[i];
      // Trimming drops only the outer text, meaning the first prefix and the suffix; prefixes
      // between numbers stay as separators.
      if (i > 0 || !pattern.trimmed) out += piece.prefix.view();
      out += count(numbers[i], piece.kind, piece.letter_case);
    } else {
      // Numbers beyond the pieces repeat the last piece, joined by its prefix or the suffix.
      const NumberingPiece& last = pattern.pieces[pieces - 1];
      // "1.a" applied to 1, 2, 3 gives "1.b.c" through the last prefix. "1." has an empty prefix,
      // so 1, 2 are joined by the suffix and give "1.2.".
      out += last.prefix.empty() ? pattern.suffix.view() : last.prefix.view();
      out += count(numbers[i], last.kind, last.letter_case);
    }
  }
  if (!pattern.trimmed) out += pattern.suffix.view();
  return Str(out);
}

// Formats one number as level k, counted from zero, between the first prefix and the suffix. The
// prefix of piece k itself is not written unless k is 0: "(1.a)" with k = 1 and number 3 gives
// "(c)". The trimmed flag is not consulted.
Str numbering_pattern_apply_kth(const NumberingPattern& pattern, std::size_t k, std::uint64_t number) {
  std::string out;
  if (pattern.pieces.empty()) return Str(out);
  out += pattern.pieces[0].prefix.view();
  // Levels past the end use the last piece; the early return for no pieces keeps size() - 1 from
  // wrapping.
  const NumberingPiece& piece = pattern.pieces[std::min(k, pattern.pieces.size() - 1)];
  out += count(number, piece.kind, piece.letter_case);
  out += pattern.suffix.view();
  return Str(out);
}

// A numbering that holds a function comes back unchanged.
Numbering numbering_trimmed(Numbering numbering) {
  if (auto* p = std::get_if<NumberingPattern>(&numbering.v)) p->trimmed = true;
  return numbering;
}

// A pattern becomes a plain string, so converting the value back loses the trimmed flag.
Value Numbering::into_value() const {
  if (const auto* p = std::get_if<NumberingPattern>(&v)) return Value::str(numbering_pattern_to_str(*p));
  return Value::func(std::get<Function>(v));
}

void Numbering::hash_into(HashSink& sink) const {
  // The index of the alternative goes first to keep patterns and functions apart, and the piece
  // count then marks where the pieces end and the suffix begins.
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
  // Must come first: std::get throws when the other side holds a different alternative.
  if (v.index() != other.v.index()) return false;
  if (const auto* p = std::get_if<NumberingPattern>(&v)) return *p == std::get<NumberingPattern>(other.v);
  return FieldOps<Function>::eq(std::get<Function>(v), std::get<Function>(other.v), deferred);
}

// Strings are tried before functions, and text that is no valid pattern fails without being tried
// as a function. The value is moved only inside the branch that takes it, so the closing error can
// still describe it.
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
