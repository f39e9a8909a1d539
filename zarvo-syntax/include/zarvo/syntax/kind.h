/*
 * Builds one dense, zero-based enumeration from a macro list and classifies its values at compile
 * time. The lexer returns these values as tokens and every syntax node stores one, so leaves,
 * inner nodes, errors and the end marker share a single number space. Two of the predicates
 * compare against the ends of a run in the list, while the other two name their members one by
 * one. The assertions at the end stop the build when an edit to the list shifts the positions they
 * pin.
 */
#pragma once
// Kinds of syntax nodes. The list below is the one place that names them; the enum, the
// debug names and the display names used in error messages all come from it. The order
// matters: several groups (keywords, grouping delimiters) are tested as value ranges.
#include <cstdint>
#include <string_view>

namespace zarvo::syntax {

// Takes the name of another macro as X and applies it to each pair of identifier and display text,
// so a user of the list defines X, expands the list and gets one piece of code per kind. Position
// is the value: Markup is 0, LeftBrace 36, Not 68, Eof 129. Inserting a row raises the value of
// every row after it. Each row but the last needs its trailing backslash, as the macro would
// otherwise end there.
#define ZARVO_SYNTAX_KINDS(X)                                  \
  X(Markup, "markup")                                          \
  X(Text, "text")                                              \
  X(Space, "space")                                            \
  X(Linebreak, "line break")                                   \
  X(Parbreak, "paragraph break")                               \
  X(Escape, "escape sequence")                                 \
  X(Shorthand, "shorthand")                                    \
  X(SmartQuote, "smart quote")                                 \
  X(Strong, "strong content")                                  \
  X(Emph, "emphasized content")                                \
  X(Raw, "raw block")                                          \
  X(RawLang, "raw language tag")                               \
  X(RawDelim, "raw delimiter")                                 \
  X(RawTrimmed, "raw trimmed")                                 \
  X(Link, "link")                                              \
  X(Label, "label")                                            \
  X(Ref, "reference")                                          \
  X(RefMarker, "reference marker")                             \
  X(Heading, "heading")                                        \
  X(HeadingMarker, "heading marker")                           \
  X(ListItem, "list item")                                     \
  X(ListMarker, "list marker")                                 \
  X(EnumItem, "enum item")                                     \
  X(EnumMarker, "enum marker")                                 \
  X(TermItem, "term list item")                                \
  X(TermMarker, "term marker")                                 \
  X(Equation, "equation")                                      \
  X(Math, "math")                                              \
  X(MathIdent, "math identifier")                              \
  X(MathAlignPoint, "math alignment point")                    \
  X(MathDelimited, "delimited math")                           \
  X(MathAttach, "math attachments")                            \
  X(MathPrimes, "math primes")                                 \
  X(MathFrac, "math fraction")                                 \
  X(MathRoot, "math root")                                     \
  X(Hash, "hash")                                              \
  X(LeftBrace, "opening brace")                                \
  X(RightBrace, "closing brace")                               \
  X(LeftBracket, "opening bracket")                            \
  X(RightBracket, "closing bracket")                           \
  X(LeftParen, "opening paren")                                \
  X(RightParen, "closing paren")                               \
  X(Comma, "comma")                                            \
  X(Semicolon, "semicolon")                                    \
  X(Colon, "colon")                                            \
  X(Star, "star")                                              \
  X(Underscore, "underscore")                                  \
  X(Dollar, "dollar sign")                                     \
  X(Plus, "plus")                                              \
  X(Minus, "minus")                                            \
  X(Slash, "slash")                                            \
  X(Hat, "hat")                                                \
  X(Prime, "prime")                                            \
  X(Dot, "dot")                                                \
  X(Eq, "equals sign")                                         \
  X(EqEq, "equality operator")                                 \
  X(ExclEq, "inequality operator")                             \
  X(Lt, "less-than operator")                                  \
  X(LtEq, "less-than or equal operator")                       \
  X(Gt, "greater-than operator")                               \
  X(GtEq, "greater-than or equal operator")                    \
  X(PlusEq, "add-assign operator")                             \
  X(HyphEq, "subtract-assign operator")                        \
  X(StarEq, "multiply-assign operator")                        \
  X(SlashEq, "divide-assign operator")                         \
  X(Dots, "dots")                                              \
  X(Arrow, "arrow")                                            \
  X(Root, "root")                                              \
  X(Not, "operator `not`")                                     \
  X(And, "operator `and`")                                     \
  X(Or, "operator `or`")                                       \
  X(None, "`none`")                                            \
  X(Auto, "`auto`")                                            \
  X(Let, "keyword `let`")                                      \
  X(Set, "keyword `set`")                                      \
  X(Show, "keyword `show`")                                    \
  X(Context, "keyword `context`")                              \
  X(If, "keyword `if`")                                        \
  X(Else, "keyword `else`")                                    \
  X(For, "keyword `for`")                                      \
  X(In, "keyword `in`")                                        \
  X(While, "keyword `while`")                                  \
  X(Break, "keyword `break`")                                  \
  X(Continue, "keyword `continue`")                            \
  X(Return, "keyword `return`")                                \
  X(Import, "keyword `import`")                                \
  X(Include, "keyword `include`")                              \
  X(As, "keyword `as`")                                        \
  X(Code, "code")                                              \
  X(Ident, "identifier")                                       \
  X(Bool, "boolean")                                           \
  X(Int, "integer")                                            \
  X(Float, "float")                                            \
  X(Numeric, "numeric value")                                  \
  X(Str, "string")                                             \
  X(CodeBlock, "code block")                                   \
  X(ContentBlock, "content block")                             \
  X(Parenthesized, "group")                                    \
  X(Array, "array")                                            \
  X(Dict, "dictionary")                                        \
  X(Named, "named pair")                                       \
  X(Keyed, "keyed pair")                                       \
  X(Unary, "unary expression")                                 \
  X(Binary, "binary expression")                               \
  X(FieldAccess, "field access")                               \
  X(FuncCall, "function call")                                 \
  X(Args, "call arguments")                                    \
  X(Spread, "spread")                                          \
  X(Closure, "closure")                                        \
  X(Params, "closure parameters")                              \
  X(LetBinding, "`let` expression")                            \
  X(SetRule, "`set` expression")                               \
  X(ShowRule, "`show` expression")                             \
  X(Contextual, "`context` expression")                        \
  X(Conditional, "`if` expression")                            \
  X(WhileLoop, "while-loop expression")                        \
  X(ForLoop, "for-loop expression")                            \
  X(ModuleImport, "`import` expression")                       \
  X(ImportItems, "import items")                               \
  X(RenamedImportItem, "renamed import item")                  \
  X(ModuleInclude, "`include` expression")                     \
  X(LoopBreak, "`break` expression")                           \
  X(LoopContinue, "`continue` expression")                     \
  X(FuncReturn, "`return` expression")                         \
  X(Destructuring, "destructuring pattern")                    \
  X(DestructAssignment, "destructuring assignment expression") \
  X(LineComment, "line comment")                               \
  X(BlockComment, "block comment")                             \
  X(Error, "syntax error")                                     \
  X(Eof, "end of file")

// The one-byte underlying type leaves room for values up to 255, and a list that grew past that
// would not compile. Being a scoped enum, it keeps short enumerators such as If, In and None out
// of the namespace and allows no implicit conversion to int, hence the casts further down.
enum class SyntaxKind : std::uint8_t {
// Keeps the identifier and drops the display text, so X(Text, "text") becomes the enumerator Text
// with value 1. The macro is undefined right after use so that it does not leak into files that
// include this one.
#define ZARVO_KIND_ENUM(name, display) name,
  ZARVO_SYNTAX_KINDS(ZARVO_KIND_ENUM)
#undef ZARVO_KIND_ENUM
};

// Holds only while Eof is the last row: values start at 0 without gaps, so 129 + 1 gives 130. A
// kind added after Eof would not be counted, and a table sized by this constant would be too short
// for it.
inline constexpr int kSyntaxKindCount = static_cast<int>(SyntaxKind::Eof) + 1;

// The name used in error messages ("closing paren", "keyword `let`").
std::string_view syntax_kind_name(SyntaxKind kind);
// The identifier of the kind ("RightParen"), used by debug output.
std::string_view syntax_kind_debug_name(SyntaxKind kind);

// Parbreak counts as trivia but Linebreak does not, so the two must not be treated alike by code
// that skips trivia. The kinds lie apart in the list (2, 4, 126 and 127), which is why they are
// compared singly and may be moved without affecting the result.
constexpr bool is_trivia(SyntaxKind k) {
  return k == SyntaxKind::Space || k == SyntaxKind::Parbreak || k == SyntaxKind::LineComment ||
         k == SyntaxKind::BlockComment;
}
// Covers the 20 values from 68 to 87, both ends included. The run also holds Not, And, Or, None
// and Auto, whose display texts do not say "keyword", whereas Bool at 90 lies outside it. A new
// keyword has to go between Not and As to be recognised here.
constexpr bool is_keyword(SyntaxKind k) {
  return k >= SyntaxKind::Not && k <= SyntaxKind::As;
}
// Accepts the six brace, bracket and paren kinds, values 36 to 41. Dollar, at 47, is not among
// them. Any kind placed between LeftBrace and RightParen would become a grouping kind without a
// change here.
constexpr bool is_grouping(SyntaxKind k) {
  return k >= SyntaxKind::LeftBrace && k <= SyntaxKind::RightParen;
}
// True for the end of the text, a semicolon and the three closing delimiters; Comma and the
// opening delimiters give false. A default or moved-from SyntaxNode has kind Eof, so its kind
// passes this test as well.
constexpr bool is_terminator(SyntaxKind k) {
  return k == SyntaxKind::Eof || k == SyntaxKind::Semicolon || k == SyntaxKind::RightBrace ||
         k == SyntaxKind::RightParen || k == SyntaxKind::RightBracket;
}

// Fails as soon as a row is added or removed, which makes whoever edits the list revisit the
// positions below. Swapping two rows keeps the count and passes this check.
static_assert(kSyntaxKindCount == 130);
// Pins both ends of the range is_keyword tests. A kind inserted before Not moves it to 69 and
// stops the build; a reordering strictly between the two ends goes through and leaves the
// predicate's answers unchanged.
static_assert(static_cast<int>(SyntaxKind::Not) == 68 && static_cast<int>(SyntaxKind::As) == 87);
// Code at 88 directly follows As, so nothing can slip in between the keywords and the code kinds.
// Error at 128, together with the total of 130, leaves Eof at 129 as the only kind after it. The
// delimiter run is not pinned by these checks: a reordering among the values below 68 still
// compiles, so keep those six rows adjacent when editing.
static_assert(static_cast<int>(SyntaxKind::Code) == 88 && static_cast<int>(SyntaxKind::Error) == 128);

}  // namespace zarvo::syntax
