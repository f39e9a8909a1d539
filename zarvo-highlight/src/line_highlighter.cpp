// The line-by-line parse: the stack of contexts, the earliest match among the rules of the
// top context, and the scopes each piece of the line gets.

#include <algorithm>
#include <map>
#include <unordered_map>

#include "syntax_definition.h"

namespace zarvo::highlight {

namespace {

// A rule as the flattened list of a context holds it: with the grammar it belongs to.
struct FlatRule {
  const MatchRule* rule;
  // Targets and includes of the rule are looked up from this grammar, which can differ from the
  // frame's.
  const SyntaxDefinition* syntax;
};
constexpr std::size_t kMaxFlatRules = 4096;
// All flattened lists of one highlighter together: a grammar with very many contexts that
// each include much cannot fill the memory.
constexpr std::size_t kMaxFlatTotal = std::size_t{1} << 20;

using GroupTexts = std::shared_ptr<const std::vector<std::string>>;

struct Frame {
  const SyntaxDefinition* syntax;
  const Context* ctx;
  bool syntax_scope;  // the frame entered another grammar: its top scope applies
  GroupTexts groups;  // the texts of the groups of the match that pushed it
  // Group texts are compared by value: each push makes a new vector, and comparing pointers would
  // hide from parse_line() that a stack has come back.
  friend bool operator==(const Frame& a, const Frame& b) {
    if (a.syntax != b.syntax || a.ctx != b.ctx || a.syntax_scope != b.syntax_scope) return false;
    if (!a.groups || !b.groups) return !a.groups && !b.groups;
    return *a.groups == *b.groups;
  }
};
// Patterns made from references to a pushing match, per highlighter.
constexpr std::size_t kMaxDerivedRegexes = 4096;

struct Found {
  std::size_t index;  // in the flattened list
  Groups groups;
};

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so 3 bytes, and the next
    // two must have the form 10xxxxxx.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::size_t char_len(std::string_view s, std::size_t pos) {
  const auto c = static_cast<unsigned char>(s[pos]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
  return std::min(n, s.size() - pos);
}

std::string stack_key(const ScopeStack& s) {
  std::string k;
  for (const std::string& x : s) {
    k += x;
    k += ' ';
  }
  return k;
}

}  // namespace

struct LineHighlighter::State {
  const SyntaxSet* set;
  const SyntaxDefinition* syntax;
  ThemeHighlighter theme;
  std::vector<Frame> stack;
  // Values of the map keep their place when others are added, so the pointers from rules_of() stay
  // valid.
  std::unordered_map<const Context*, std::vector<FlatRule>> flat;
  std::size_t flat_total = 0;
  std::size_t failed_lines = 0;
  std::unordered_map<std::string, std::unique_ptr<Regex>> derived;

  // The pattern as searched in a frame: with the frame's group texts when it refers to them.
  const Regex* regex_for(const Regex& re, const Frame& f) {
    if (!re.refers_back() || !f.groups) return &re;
    // Keyed by the finished source, so frames whose pushing matches captured the same texts share
    // one compiled pattern.
    std::string source = re.with_groups(*f.groups);
    auto it = derived.find(source);
    if (it != derived.end()) return it->second.get();
    if (derived.size() >= kMaxDerivedRegexes) return nullptr;
    auto made = std::make_unique<Regex>(source);
    const Regex* out = made.get();
    derived.emplace(std::move(source), std::move(made));
    return out;
  }
  std::unordered_map<std::string, Style> styles;

  State(const SyntaxSet& s, const SyntaxDefinition& syn, const Theme& t) : set(&s), syntax(&syn), theme(t) {
    // The bottom frame has no pushing match, and its syntax_scope is false because scopes()
    // already starts from the grammar's scope.
    stack.push_back(Frame{&syn, syn.context("main"), false, nullptr});
  }

  // Walks includes depth first and in place, so the list keeps the order in which the grammar
  // gives its rules; parse_line() settles ties by that order.
  void flatten(const SyntaxDefinition& syn, const Context& ctx, std::vector<FlatRule>& out, std::size_t depth,
               std::vector<const Context*>& seen) {
    // Each context once per list: includes that form a cycle, or repeat, add nothing more.
    if (depth > kMaxIncludeDepth || std::find(seen.begin(), seen.end(), &ctx) != seen.end()) return;
    seen.push_back(&ctx);
    for (const Rule& rule : ctx.rules) {
      if (out.size() >= kMaxFlatRules) return;
      if (const MatchRule* m = std::get_if<MatchRule>(&rule.v)) {
        out.push_back(FlatRule{m, &syn});
      } else {
        auto [s2, c2] = resolve_ref(*set, syn, std::get<ContextRef>(rule.v));
        if (c2) flatten(*s2, *c2, out, depth + 1, seen);
      }
    }
  }

  // The rules of a frame's context, includes resolved; null past the memory bound.
  const std::vector<FlatRule>* rules_of(const Frame& f) {
    auto it = flat.find(f.ctx);
    if (it != flat.end()) return &it->second;
    // Tested only before a new list is made: contexts already flattened stay usable, and one last
    // list may pass the total.
    if (flat_total > kMaxFlatTotal) return nullptr;
    std::vector<FlatRule> out;
    std::vector<const Context*> seen;
    const Context* proto = f.syntax->context("prototype");
    // The prototype's rules come first and so win ties against the context's own. Sharing `seen`
    // keeps a context that both include from being listed twice.
    if (f.ctx->include_prototype && proto && proto != f.ctx) flatten(*f.syntax, *proto, out, 0, seen);
    flatten(*f.syntax, *f.ctx, out, 0, seen);
    flat_total += out.size() + 1;
    return &flat.emplace(f.ctx, std::move(out)).first->second;
  }

  // The scopes of the stack; `content_of_top` false leaves out the top's content scope.
  ScopeStack scopes(const std::vector<Frame>& st, bool content_of_top = true) const {
    ScopeStack out{st.front().syntax->scope};
    for (std::size_t i = 0; i < st.size(); ++i) {
      const Frame& f = st[i];
      // Clears what the outer frames have added before this frame adds its own: with {source.c,
      // string} and clear_scopes 1, only source.c stays.
      out.resize(out.size() - std::min(out.size(), f.ctx->clear_scopes));
      if (f.syntax_scope) out.push_back(f.syntax->scope);
      out.insert(out.end(), f.ctx->meta_scope.begin(), f.ctx->meta_scope.end());
      if (content_of_top || i + 1 < st.size())
        out.insert(out.end(), f.ctx->meta_content_scope.begin(), f.ctx->meta_content_scope.end());
    }
    return out;
  }

  std::expected<std::vector<ScopedRegion>, std::string> scope_line(std::string_view line) {
    if (failed_lines >= kMaxFailedLines) return std::unexpected(std::string("too many lines failed to highlight"));
    auto r = parse_line(line);
    // Counts over the whole life of the highlighter; a good line does not reset it.
    if (!r) ++failed_lines;
    return r;
  }
  std::expected<std::vector<ScopedRegion>, std::string> parse_line(std::string_view line);
};

std::expected<std::vector<ScopedRegion>, std::string> LineHighlighter::State::parse_line(std::string_view line) {
  if (line.size() > kMaxLineBytes) return std::unexpected(std::string("line too long to highlight"));
  if (!valid_utf8(line)) return std::unexpected(std::string("line is not valid UTF-8"));
  // Patterns can match the line end. The newline is parsed like other text but never shows in the
  // result, because emit() clips to the line's size.
  const std::string text = std::string(line) + "\n";
  std::vector<Frame> st = stack;  // committed only when the whole line succeeds
  struct Piece {
    ScopeStack scopes;
    std::size_t start, end;
  };
  std::vector<Piece> pieces;
  auto emit = [&](std::size_t a, std::size_t b, ScopeStack s) {
    b = std::min(b, line.size());
    if (a >= b) return;
    if (!pieces.empty() && pieces.back().end == a && pieces.back().scopes == s) {
      pieces.back().end = b;
      return;
    }
    pieces.push_back(Piece{std::move(s), a, b});
  };
  // The match's text with its rule's scope and the scopes of its capture groups.
  auto emit_match = [&](const MatchRule& rule, const Groups& g, ScopeStack base) {
    base.insert(base.end(), rule.scope.begin(), rule.scope.end());
    const auto start = static_cast<std::size_t>(g[0].first), end = static_cast<std::size_t>(g[0].second);
    // Cuts the match at each edge of a capture, so nested or overlapping captures each keep their
    // scope. A match at 0..10 with groups at 0..6 and 2..4 gives cuts 0, 2, 4, 6, 10, and the
    // piece 2..4 gets the scopes of both.
    std::vector<std::size_t> cuts{start, end};
    for (const auto& [group, scope] : rule.captures) {
      if (group >= g.size() || g[group].first < 0 || g[group].first == g[group].second) continue;
      cuts.push_back(static_cast<std::size_t>(g[group].first));
      cuts.push_back(static_cast<std::size_t>(g[group].second));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const std::size_t a = cuts[i], b = cuts[i + 1];
      // A group inside a look-ahead can lie outside the match; only the match itself is emitted
      // here.
      if (a < start || b > end) continue;
      ScopeStack s = base;
      for (const auto& [group, scope] : rule.captures) {
        if (group >= g.size() || g[group].first < 0) continue;
        if (static_cast<std::size_t>(g[group].first) <= a && b <= static_cast<std::size_t>(g[group].second))
          s.insert(s.end(), scope.begin(), scope.end());
      }
      emit(a, b, std::move(s));
    }
  };

  // Searches already made on this line, reused while they stay ahead of the position.
  struct Cached {
    std::size_t from;
    bool found;
    Groups groups;
  };
  std::unordered_map<const Regex*, Cached> cache;
  std::size_t pos = 0;
  std::vector<std::vector<Frame>> seen_here;  // stacks met after empty matches at `pos`
  std::size_t seen_pos = 0;
  // Bounds grammars that push and pop without moving on. An 80-byte line makes 81 bytes of text
  // and a limit of 2048 + 648 = 2696.
  const std::size_t max_steps = 2048 + 8 * text.size();
  for (std::size_t steps = 0; pos < text.size(); ++steps) {
    if (steps > max_steps) return std::unexpected(std::string("too many steps on one line"));
    const std::vector<FlatRule>* rules_ptr = rules_of(st.back());
    if (!rules_ptr) return std::unexpected(std::string("the grammar is too large to highlight with"));
    const std::vector<FlatRule>& rules = *rules_ptr;
    std::optional<Found> best;
    std::size_t best_start = 0;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Regex* derived_re = regex_for(*rules[i].rule->regex, st.back());
      if (!derived_re) return std::unexpected(std::string("too many patterns made from earlier matches"));
      const Regex& re = *derived_re;
      Cached* c = nullptr;
      if (!re.anchored_at_start()) {
        // A leftmost match found from an earlier position is still the leftmost one if it starts
        // at or after `pos`, and a failed search stays failed. A search from 0 that found 12
        // serves at 5; at 13 the pattern is searched again.
        auto it = cache.find(&re);
        if (it != cache.end() && it->second.from <= pos &&
            (!it->second.found || static_cast<std::size_t>(it->second.groups[0].first) >= pos))
          c = &it->second;
      }
      Cached fresh;
      if (!c) {
        fresh.from = pos;
        const SearchOutcome o = re.search(text, pos, fresh.groups);
        if (o == SearchOutcome::Limit) return std::unexpected(std::string("a pattern backtracks too much"));
        fresh.found = o == SearchOutcome::Found;
        // A \G result holds only for this position, so it stays in the local and is not cached.
        c = re.anchored_at_start() ? &fresh : &(cache[&re] = std::move(fresh));
      }
      if (!c->found) continue;
      const auto start = static_cast<std::size_t>(c->groups[0].first);
      // Strictly less: of two rules that match at the same place, the earlier in the list wins.
      if (!best || start < best_start) {
        best = Found{i, c->groups};
        best_start = start;
        if (start == pos) break;  // nothing can come earlier
      }
    }
    if (!best) {
      emit(pos, text.size(), scopes(st));
      break;
    }
    const MatchRule& rule = *rules[best->index].rule;
    const SyntaxDefinition& owner = *rules[best->index].syntax;
    const auto mstart = static_cast<std::size_t>(best->groups[0].first);
    const auto mend = static_cast<std::size_t>(best->groups[0].second);
    emit(pos, mstart, scopes(st));

    // An empty match that leaves the stack as it was met before at this position would loop:
    // the position moves on by one character instead.
    if (mstart == mend) {
      if (seen_pos != mstart) {
        seen_here.clear();
        seen_pos = mstart;
      }
      // Say context A pushes B on an empty match, B pops on an empty match at the same place, and
      // A matches again. The stack {A} is then in `seen_here`, so the rule's action is skipped and
      // one character is passed over.
      const bool stuck = rule.action == Action::None ||
                         std::find(seen_here.begin(), seen_here.end(), st) != seen_here.end();
      if (stuck) {
        const std::size_t n = char_len(text, mstart);
        emit(mstart, mstart + n, scopes(st));
        pos = mstart + n;
        continue;
      }
      seen_here.push_back(st);
    }

    switch (rule.action) {
      case Action::None:
        emit_match(rule, best->groups, scopes(st));
        break;
      case Action::Pop: {
        // The closing text keeps the meta scope of the context it leaves, but not its content
        // scope.
        emit_match(rule, best->groups, scopes(st, false));
        // The bottom frame always stays: with 3 frames and a pop count of 5, n is 2.
        const std::size_t n = std::min(rule.pop_count, st.size() - 1);
        st.resize(st.size() - n);
        break;
      }
      case Action::Push:
      case Action::Set: {
        std::vector<Frame> pushed;
        // Copies the texts, because `text` ends with this call while the frame may last over many
        // lines.
        auto texts = std::make_shared<std::vector<std::string>>();
        for (const auto& [a, b] : best->groups)
          texts->push_back(a < 0 ? std::string() : text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
        for (const ContextRef& ref : rule.targets) {
          auto [s2, c2] = resolve_ref(*set, owner, ref);
          // Targets are pushed in the order listed, so the last becomes the top. One that does not
          // resolve is left out; if none resolves, a Set leaves the old context in place.
          if (!c2) continue;
          pushed.push_back(Frame{s2, c2, s2 != &owner && ref.kind != ContextRef::Kind::Anonymous, texts});
        }
        if (rule.action == Action::Set && !pushed.empty()) st.pop_back();
        if (st.size() + pushed.size() > kMaxContextDepth) return std::unexpected(std::string("contexts nest too deeply"));
        st.insert(st.end(), pushed.begin(), pushed.end());
        if (st.empty()) st.push_back(Frame{syntax, syntax->context("main"), false, nullptr});
        // Taken after the push, so the opening text already has the meta scope of the new
        // contexts; the content scope of the top one starts after it.
        emit_match(rule, best->groups, scopes(st, false));
        break;
      }
    }
    pos = mend;
  }
  // The error returns above leave without reaching this, so `stack` still holds the state before
  // the line.
  stack = std::move(st);
  std::vector<ScopedRegion> out;
  out.reserve(pieces.size());
  // Offsets in `text` and `line` agree, so the regions can point to the caller's bytes rather than
  // to the local copy.
  for (Piece& p : pieces) out.push_back(ScopedRegion{std::move(p.scopes), line.substr(p.start, p.end - p.start)});
  return out;
}

LineHighlighter::LineHighlighter(const SyntaxSet& set, const SyntaxDefinition& syntax, const Theme& theme)
    : state_(std::make_unique<State>(set, syntax, theme)) {}
LineHighlighter::~LineHighlighter() = default;

std::expected<std::vector<ScopedRegion>, std::string> LineHighlighter::scope_line(std::string_view line) {
  return state_->scope_line(line);
}

std::expected<std::vector<Region>, std::string> LineHighlighter::highlight_line(std::string_view line) {
  auto scoped = state_->scope_line(line);
  if (!scoped) return std::unexpected(std::move(scoped.error()));
  std::vector<Region> out;
  for (const ScopedRegion& r : *scoped) {
    const std::string key = stack_key(r.scopes);
    auto it = state_->styles.find(key);
    // Works out a style once per distinct scope stack; changes to the theme after that do not
    // reach stacks already met.
    if (it == state_->styles.end()) it = state_->styles.emplace(key, state_->theme.style_for(r.scopes)).first;
    // Pieces with different scopes can end up with one style; they are joined when the second
    // starts exactly where the first ends.
    if (!out.empty() && out.back().style == it->second && out.back().text.data() + out.back().text.size() == r.text.data()) {
      out.back().text = std::string_view(out.back().text.data(), out.back().text.size() + r.text.size());
    } else {
      out.push_back(Region{it->second, r.text});
    }
  }
  return out;
}

}  // namespace zarvo::highlight
