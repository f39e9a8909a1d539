#include "zarvo/syntax/source.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {

namespace {

// Only these bytes can start a newline character: LF VT FF CR, and the lead bytes of U+0085
// (C2) and U+2028/U+2029 (E2). One table lookup a byte finds them.
constexpr auto kNewlineLeads = [] {
  std::array<bool, 256> table{};
  for (unsigned b : {0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0xC2u, 0xE2u}) table[b] = true;
  return table;
}();

// Whether any of eight bytes may start a newline character: one below 0x0E, or one at or above
// 0x80 (the test for the small ones is exact only among bytes below 0x80, which is enough).
bool may_start_newline(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  return ((((word - 0x0E * kOnes) & ~word) | word) & kHighs) != 0;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : starts_{0}, len_(text.size()) {
  for (std::size_t i = 0; i < text.size();) {
    // Most text holds a break every few dozen bytes: eight at a time pass at once.
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!may_start_newline(word)) {
        i += 8;
        continue;
      }
    }
    if (kNewlineLeads[static_cast<unsigned char>(text[i])]) {
      if (eat_newline(text, i)) {
        starts_.push_back(i);
        continue;
      }
    }
    ++i;
  }
}

std::optional<std::size_t> LineIndex::byte_to_line(std::size_t offset) const {
  if (offset > len_) return std::nullopt;
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

SourceFile SourceFile::make(FileId id, std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  const std::string_view view = *owned;
  return make_kept(id, view, std::move(owned));
}

SourceFile SourceFile::make_kept(FileId id, std::string_view text, std::shared_ptr<const void> keep) {
  if (!keep) return make(id, std::string(text));
  SyntaxNode root = parse_markup_in_pieces(text);
  if (!numberize_in_pieces(root, id, Span::kNumberMin, Span::kNumberEnd)) {
    std::fputs("source tree too large to number\n", stderr);
    std::abort();
  }
  Hasher text_hasher;
  text_hasher.write_str(text);
  const Hash128 text_hash = text_hasher.finish();
  // The tree, spans included, is a function of the identifier and the text alone (parsing and
  // numbering are deterministic, and a changed text makes a new source), so its hash comes
  // from them instead of a walk over every node.
  Hasher root_hasher;
  root_hasher.write_str("zarvo.syntax.numbered-markup-tree");
  root_hasher.write_u16(id);
  root_hasher.write_u128(text_hash);
  LineIndex lines(text);
  return SourceFile(Arc<Repr>::make(Repr{id, std::move(keep), text, std::move(root), text_hash, root_hasher.finish(),
                                         std::move(lines)}));
}

std::optional<ByteRange> SourceFile::range(Span span) const {
  auto found = LocatedNode::root(root()).find(span);
  if (!found) return std::nullopt;
  return ByteRange{found->offset(), found->end()};
}

std::optional<std::size_t> SourceFile::byte_to_column(std::size_t offset) const {
  auto line = byte_to_line(offset);
  if (!line) return std::nullopt;
  std::size_t start = *line_to_byte(*line);
  if (!is_char_boundary(text(), offset)) return std::nullopt;
  return count_chars(text().substr(start, offset - start));
}

std::optional<std::size_t> SourceFile::line_column_to_byte(std::size_t line, std::size_t column) const {
  auto start = line_to_byte(line);
  if (!start) return std::nullopt;
  std::size_t end = text().size();
  if (auto next = line_to_byte(line + 1)) end = *next;
  std::size_t pos = *start;
  std::string_view t = text();
  for (std::size_t i = 0; i < column && pos < end; ++i) {
    Decoded d = decode_utf8(t, pos);
    if (is_newline(d.c)) break;
    pos += d.len;
  }
  return pos;
}

void SourceFile::hash(Hasher& hasher) const {
  hasher.write_u16(id());
  hasher.write_u128(text_hash());
  hasher.write_u128(root_hash());
}

}  // namespace zarvo::syntax
