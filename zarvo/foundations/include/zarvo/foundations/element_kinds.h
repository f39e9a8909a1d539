#pragma once

// The identities of the element kinds: one qualified key per kind ("grid.cell", "math.frac"),
// listed once here. A kind's 128-bit type identity is derived from its key at compile time, so
// it is the same in every run and every build; no two kinds share the high 64 bits, which
// element hashes feed first (checked when this library is built). An element declaration names
// its key with `element_key("...")`, which does not compile for a key missing from the table.

#include <array>
#include <cstdint>
#include <string_view>

#include "zarvo/utils/hash.h"

namespace zarvo {

// Global, math-module, member and unbound kinds, in the order of the library inventory.
inline constexpr std::array<std::string_view, 110> kElementKeys = {
    // bound in the global scope
    "align", "bibliography", "block", "box", "circle", "cite", "colbreak", "columns", "document", "ellipse",
    "emph", "enum", "figure", "footnote", "grid", "h", "heading", "hide", "highlight", "image", "line",
    "linebreak", "link", "list", "metadata", "move", "outline", "overline", "pad", "page", "pagebreak", "par",
    "parbreak", "path", "place", "polygon", "quote", "raw", "rect", "ref", "repeat", "rotate", "scale",
    "smartquote", "square", "stack", "strike", "strong", "sub", "super", "table", "terms", "text", "underline",
    "v",
    // bound in the math module (text is the global kind)
    "math.accent", "math.attach", "math.binom", "math.cancel", "math.cases", "math.class", "math.equation",
    "math.frac", "math.limits", "math.lr", "math.mat", "math.mid", "math.op", "math.overbrace",
    "math.overbracket", "math.overline", "math.primes", "math.root", "math.scripts", "math.underbrace",
    "math.underbracket", "math.underline", "math.vec",
    // members of element functions
    "list.item", "enum.item", "terms.item", "outline.entry", "footnote.entry", "figure.caption", "raw.line",
    "grid.cell", "grid.hline", "grid.vline", "grid.header", "grid.footer", "table.cell", "table.hline",
    "table.vline", "table.header", "table.footer",
    // bound under no name
    "styled", "sequence", "space", "math.align-point", "context", "locate", "flow", "layout", "state-update",
    "state-display", "counter-update", "counter-display", "style", "meta", "cite-group",
};

namespace detail {

constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// Two independent words of the key, in a domain of their own ("element " + key), so no
// element identity equals the identity of a value type.
constexpr Hash128 element_identity(std::string_view key) {
  const std::uint64_t hi = fnv1a64(key, fnv1a64("element ", 0xcbf29ce484222325ull));
  const std::uint64_t lo = fnv1a64(key, fnv1a64("element ", 0x84222325cbf29ce4ull) ^ 0x9E3779B97F4A7C15ull);
  return Hash128{lo == 0 ? 1 : lo, hi == 0 ? 1 : hi};
}

}  // namespace detail

struct ElementKey {
  std::string_view key;
  Hash128 id;
};

// The identity of a listed kind; an unlisted key is not a constant expression.
consteval ElementKey element_key(std::string_view key) {
  for (std::string_view k : kElementKeys) {
    if (k == key) return ElementKey{k, detail::element_identity(k)};
  }
  throw "element key missing from kElementKeys";
}

}  // namespace zarvo
