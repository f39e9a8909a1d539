// Reading a grammar in the Sublime syntax format.

#include "syntax_definition.h"

#include <algorithm>

#include "yaml_tree.h"

namespace zarvo::highlight {

namespace {

// Turns YAML text into a SyntaxDefinition and later follows the references between its contexts.
// `parse_syntax` collects the variables first, then has one Reader walk the contexts, since
// patterns are expanded as they are met. Named and anonymous contexts alike land in the single
// vector `syntax.contexts` and are known by their index in it. References are only stored while
// reading, so contexts may refer to each other in any order; `resolve_ref` looks them up once a
// SyntaxSet exists, and `unresolved_reference` uses it to find the first one that leads nowhere.
constexpr std::size_t kMaxVariableDepth = 16;
// Bounds the expanded text as well as the depth: a few levels of variables that each use the next
// one several times multiply into a huge pattern.
constexpr std::size_t kMaxPatternBytes = 64 * 1024;

// State shared by the recursive calls that read one grammar. It holds `syntax` by reference, so
// the definition must outlive it. The readers signal failure by false, null or nullopt, with the
// reason left in `error`.
struct Reader {
  SyntaxDefinition& syntax;
  CheckRegexes check;
  std::map<std::string, std::string, std::less<>> variables;
  std::string error;

  bool fail(std::string message) {
    // The first message wins, so callers further up may fail in turn without hiding the cause.
    if (error.empty()) error = std::move(message);
    return false;
  }

  // `{{name}}` replaced by the variable's value, recursively.
  bool substitute(std::string_view in, std::string& out, std::size_t depth) {
    // Also what stops a variable that contains itself: `a: x{{a}}` goes one level down each time
    // until it fails here.
    if (depth > kMaxVariableDepth) return fail("variables nest too deeply");
    std::size_t i = 0;
    while (i < in.size()) {
      const std::size_t open = in.find("{{", i);
      if (open == std::string_view::npos) {
        out.append(in.substr(i));
        break;
      }
      const std::size_t close = in.find("}}", open + 2);
      // An opening `{{` with no `}}` after it is not a variable, and the rest is kept as written.
      if (close == std::string_view::npos) {
        out.append(in.substr(i));
        break;
      }
      out.append(in.substr(i, open - i));
      const std::string_view name = in.substr(open + 2, close - open - 2);
      // The name is looked up exactly as it stands between the braces, spaces included. With `id:
      // [a-z]+`, the text `\b{{id}}\b` becomes `\b[a-z]+\b`.
      auto it = variables.find(name);
      if (it == variables.end()) return fail("unknown variable `" + std::string(name) + "`");
      if (!substitute(it->second, out, depth + 1)) return false;
      if (out.size() > kMaxPatternBytes) return fail("a pattern is too long once its variables are replaced");
      i = close + 2;
    }
    return true;
  }

  // Sorts a reference by its form. `scope:source.css#rules` gives Scope with name `source.css` and
  // sub `rules`; `Packages/CSS/CSS.sublime-syntax` gives File with name `CSS`; `strings` stays
  // Named.
  std::optional<ContextRef> ref_from_text(std::string_view text) {
    ContextRef ref;
    std::string_view sub;
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
      sub = text.substr(hash + 1);
      text = text.substr(0, hash);
    }
    if (text.starts_with("scope:")) {
      ref.kind = ContextRef::Kind::Scope;
      ref.name = std::string(text.substr(6));
      ref.sub = std::string(sub);
    } else if (text.ends_with(".sublime-syntax")) {
      ref.kind = ContextRef::Kind::File;
      // 15 is the length of `.sublime-syntax`; the directories go next, leaving the bare name that
      // `resolve_ref` compares with grammar names.
      text.remove_suffix(15);
      if (auto slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
      ref.name = std::string(text);
      ref.sub = std::string(sub);
    } else {
      // Only another grammar can have a part after `#`. The comma records the error and then
      // yields nullopt, a form used throughout the Reader.
      if (!sub.empty()) return fail("invalid context reference"), std::nullopt;
      ref.name = std::string(text);
    }
    return ref;
  }

  // A reference given as a name, or an anonymous context given as a list of rules.
  std::optional<ContextRef> ref_from_node(const YamlNode& n, std::size_t depth) {
    if (n.is_scalar()) return ref_from_text(n.scalar);
    if (n.is_seq()) {
      // The list becomes a context without a name, held by index because the vector may move its
      // elements as it grows.
      auto index = read_context(n, "", depth + 1);
      if (!index) return std::nullopt;
      ContextRef ref;
      ref.kind = ContextRef::Kind::Anonymous;
      ref.anon = *index;
      return ref;
    }
    fail("a context reference must be a name or a list of rules");
    return std::nullopt;
  }

  // `push: name`, `push: [rules...]` or `push: [name, name, [rules...]]`.
  bool read_targets(const YamlNode& n, std::vector<ContextRef>& out, std::size_t depth) {
    // One mapping among the items makes the whole list a single anonymous context. So `[a, b]`
    // gives two targets and `[{match: x}]` gives one. An empty list also falls through, to one
    // context with no rules.
    const bool list_of_refs = n.is_seq() && !n.items.empty() &&
                              std::none_of(n.items.begin(), n.items.end(), [](const YamlRef& i) { return i->is_map(); });
    if (list_of_refs) {
      for (const YamlRef& item : n.items) {
        auto ref = ref_from_node(*item, depth);
        if (!ref) return false;
        out.push_back(std::move(*ref));
      }
      return true;
    }
    auto ref = ref_from_node(n, depth);
    if (!ref) return false;
    out.push_back(std::move(*ref));
    return true;
  }

  // Expands the variables, then builds the regex; null means failure, with `error` set. With
  // CheckRegexes::No a bad pattern is not reported here.
  std::shared_ptr<Regex> regex(std::string_view source) {
    std::string pattern;
    if (!substitute(source, pattern, 0)) return nullptr;
    auto re = std::make_shared<Regex>(std::move(pattern));
    if (check == CheckRegexes::Yes) {
      std::string e = re->check();
      // A pattern that refers back to the match that pushed its context cannot be checked alone.
      const bool backref = re->refers_back();
      if (!e.empty() && !backref) return fail(std::move(e)), nullptr;
    }
    return re;
  }

  // Captures are optional, so a null node succeeds and leaves `out` empty.
  bool read_captures(const YamlNode* n, std::vector<std::pair<std::size_t, ScopeStack>>& out) {
    if (!n) return true;
    if (!n->is_map()) return fail("captures must be a mapping");
    for (const auto& [k, v] : n->entries) {
      if (!k->is_scalar() || !v->is_scalar()) return fail("a capture must map a group number to a scope");
      std::size_t group = 0;
      // At most four digits, so the number built below stays within 9999 and cannot overflow.
      if (k->scalar.empty() || k->scalar.size() > 4) return fail("invalid capture group `" + k->scalar + "`");
      for (char c : k->scalar) {
        if (c < '0' || c > '9') return fail("invalid capture group `" + k->scalar + "`");
        group = group * 10 + static_cast<std::size_t>(c - '0');
      }
      out.emplace_back(group, split_scopes(v->scalar));
    }
    // The mapping is in file order; rules hold their captures by ascending group number.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
  }

  // Expects `match` to be present and a scalar, which `read_context` tests before the call. The
  // rule is built apart and appended last, so a failure adds nothing to `ctx`.
  bool read_match(const YamlNode& item, Context& ctx, std::size_t depth) {
    MatchRule rule;
    rule.regex = regex(item.get("match")->scalar);
    if (!rule.regex) return false;
    if (const YamlNode* s = item.get("scope")) rule.scope = split_scopes(s->scalar);
    if (!read_captures(item.get("captures"), rule.captures)) return false;
    const YamlNode* push = item.get("push");
    const YamlNode* set = item.get("set");
    const YamlNode* pop = item.get("pop");
    const YamlNode* embed = item.get("embed");
    // Each comparison counts as 0 or 1, so the sum is the number of actions given.
    if ((push != nullptr) + (set != nullptr) + (pop != nullptr) + (embed != nullptr) > 1)
      return fail("a rule can only push, set, pop or embed");
    if (push) {
      rule.action = Action::Push;
      if (!read_targets(*push, rule.targets, depth)) return false;
    } else if (set) {
      rule.action = Action::Set;
      if (!read_targets(*set, rule.targets, depth)) return false;
    } else if (pop) {
      if (!pop->is_scalar()) return fail("pop must be true or a number");
      // `true` keeps the default `pop_count` of 1. `false` and `0` leave the rule without an
      // action.
      if (pop->scalar == "true") {
        rule.action = Action::Pop;
      } else if (pop->scalar != "false") {
        std::size_t n = 0;
        for (char c : pop->scalar) {
          // The limit is tested before each further digit, so a long run of digits is refused
          // before `n` can overflow.
          if (c < '0' || c > '9' || n > kMaxContextDepth) return fail("pop must be true or a number");
          n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        if (n > 0) {
          rule.action = Action::Pop;
          rule.pop_count = n;
        }
      }
    } else if (embed) {
      // An embedded grammar runs in a context of its own that the escape pattern ends.
      const YamlNode* escape = item.get("escape");
      if (!escape || !escape->is_scalar() || !embed->is_scalar()) return fail("embed needs an escape pattern");
      Context inner;
      if (const YamlNode* s = item.get("embed_scope")) inner.meta_content_scope = split_scopes(s->scalar);
      inner.include_prototype = false;
      MatchRule esc;
      esc.regex = regex(escape->scalar);
      if (!esc.regex) return false;
      if (!read_captures(item.get("escape_captures"), esc.captures)) return false;
      esc.action = Action::Pop;
      // The escape rule goes in ahead of the include, so it comes before the embedded grammar's
      // own rules in the list.
      inner.rules.push_back(Rule{std::move(esc)});
      auto target = ref_from_text(embed->scalar);
      if (!target) return false;
      inner.rules.push_back(Rule{std::move(*target)});
      syntax.contexts.push_back(std::move(inner));
      rule.action = Action::Push;
      ContextRef ref;
      ref.kind = ContextRef::Kind::Anonymous;
      // The index is taken right after the push, before another context can be added.
      ref.anon = syntax.contexts.size() - 1;
      rule.targets.push_back(std::move(ref));
    }
    ctx.rules.push_back(Rule{std::move(rule)});
    return true;
  }

  // Reads a list of rules into a new context; its index.
  std::optional<std::size_t> read_context(const YamlNode& list, std::string name, std::size_t depth) {
    if (depth > kMaxYamlDepth) return fail("contexts nest too deeply"), std::nullopt;
    if (!list.is_seq()) return fail("context `" + name + "` must be a list"), std::nullopt;
    // Built as a local, because reading its rules can append anonymous contexts to
    // `syntax.contexts` and move what is there. Inner contexts therefore get lower indexes than
    // the one that holds them.
    Context ctx;
    ctx.name = std::move(name);
    for (const YamlRef& item_ref : list.items) {
      const YamlNode& item = *item_ref;
      if (!item.is_map()) return fail("a rule must be a mapping"), std::nullopt;
      // The meta keys belong to the context, not to a rule: an item with only these adds no rule,
      // and a later item overrides an earlier one.
      if (const YamlNode* m = item.get("meta_scope")) ctx.meta_scope = split_scopes(m->scalar);
      if (const YamlNode* m = item.get("meta_content_scope")) ctx.meta_content_scope = split_scopes(m->scalar);
      if (const YamlNode* m = item.get("meta_include_prototype")) ctx.include_prototype = m->scalar != "false";
      if (const YamlNode* m = item.get("clear_scopes")) {
        if (m->scalar == "true") {
          // `true` gives no number, so a large count stands in for it.
          ctx.clear_scopes = kMaxContextDepth * 8;
        } else {
          std::size_t n = 0;
          for (char c : m->scalar) {
            if (c < '0' || c > '9' || n > kMaxContextDepth) return fail("clear_scopes must be true or a number"), std::nullopt;
            n = n * 10 + static_cast<std::size_t>(c - '0');
          }
          ctx.clear_scopes = n;
        }
      }
      // `match` takes precedence: an `include` in the same item is not read.
      if (const YamlNode* m = item.get("match")) {
        if (!m->is_scalar()) return fail("match must be a string"), std::nullopt;
        if (!read_match(item, ctx, depth)) return std::nullopt;
      } else if (const YamlNode* inc = item.get("include")) {
        if (!inc->is_scalar()) return fail("include must be a name"), std::nullopt;
        auto ref = ref_from_text(inc->scalar);
        if (!ref) return std::nullopt;
        ctx.rules.push_back(Rule{std::move(*ref)});
      }
    }
    syntax.contexts.push_back(std::move(ctx));
    return syntax.contexts.size() - 1;
  }
};

}  // namespace

ScopeStack split_scopes(std::string_view text) {
  ScopeStack out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    // False only when the text ends in blanks; runs of separators thus yield no empty scope.
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::expected<SyntaxRef, std::string> parse_syntax(std::string_view text, CheckRegexes check) {
  auto root = parse_yaml(text);
  if (!root) return std::unexpected(std::move(root.error()));
  const YamlNode& doc = **root;
  if (!doc.is_map()) return std::unexpected(std::string("a syntax definition must be a mapping"));
  auto syntax = std::make_shared<SyntaxDefinition>();
  Reader r{*syntax, check, {}, {}};
  const YamlNode* scope = doc.get("scope");
  if (!scope || !scope->is_scalar() || scope->scalar.empty())
    return std::unexpected(std::string("missing mandatory key in YAML file: scope"));
  syntax->scope = scope->scalar;
  if (const YamlNode* n = doc.get("name"); n && n->is_scalar()) {
    syntax->name = n->scalar;
  } else {
    // Unnamed grammars take the last atom of their scope.
    const auto dot = syntax->scope.rfind('.');
    // `source.css` gives `css`; a scope without a dot is used whole.
    syntax->name = dot == std::string::npos ? syntax->scope : syntax->scope.substr(dot + 1);
  }
  if (const YamlNode* n = doc.get("file_extensions"); n && n->is_seq()) {
    for (const YamlRef& e : n->items)
      if (e->is_scalar()) syntax->extensions.push_back(e->scalar);
  }
  if (const YamlNode* n = doc.get("hidden"); n && n->is_scalar()) syntax->hidden = n->scalar == "true";
  if (const YamlNode* vars = doc.get("variables"); vars && vars->is_map()) {
    for (const auto& [k, v] : vars->entries)
      if (k->is_scalar() && v->is_scalar()) r.variables[k->scalar] = v->scalar;
  }
  const YamlNode* contexts = doc.get("contexts");
  if (!contexts || !contexts->is_map()) return std::unexpected(std::string("missing mandatory key in YAML file: contexts"));
  for (const auto& [k, v] : contexts->entries) {
    if (!k->is_scalar()) return std::unexpected(std::string("a context name must be a string"));
    // Tested before reading, as `emplace` would silently keep the first index.
    if (syntax->named.contains(k->scalar)) return std::unexpected("context `" + k->scalar + "` is defined twice");
    auto index = r.read_context(*v, k->scalar, 0);
    if (!index) return std::unexpected(r.error);
    syntax->named.emplace(k->scalar, *index);
  }
  // No loader is set on a definition made here, so this is a plain lookup in `named`.
  if (!syntax->context("main")) return std::unexpected(std::string("the syntax has no `main` context"));
  return SyntaxRef(std::move(syntax));
}

std::expected<SyntaxRef, std::string> parse_syntax_definition(std::string_view text) {
  return parse_syntax(text, CheckRegexes::Yes);
}

const std::string& syntax_name(const SyntaxDefinition& syntax) { return syntax.name; }
const std::vector<std::string>& syntax_extensions(const SyntaxDefinition& syntax) { return syntax.extensions; }
const std::string& syntax_scope(const SyntaxDefinition& syntax) { return syntax.scope; }

// The second member is null when the context does not exist, even if the grammar was found; both
// are null when the grammar is missing.
std::pair<const SyntaxDefinition*, const Context*> resolve_ref(const SyntaxSet& set, const SyntaxDefinition& from,
                                                                const ContextRef& ref) {
  switch (ref.kind) {
    case ContextRef::Kind::Named:
      return {&from, from.context(ref.name)};
    case ContextRef::Kind::Anonymous:
      return {&from, ref.anon < from.contexts.size() ? &from.contexts[ref.anon] : nullptr};
    case ContextRef::Kind::Scope:
    case ContextRef::Kind::File: {
      const SyntaxDefinition* target = nullptr;
      if (ref.kind == ContextRef::Kind::Scope) {
        // This lookup goes on to the base set when the set itself has no match.
        target = set.find_by_scope(ref.name);
      } else {
        // Walks backwards so that the grammar added last wins among equal names.
        for (auto it = set.syntaxes().rbegin(); it != set.syntaxes().rend() && !target; ++it)
          if ((*it)->name == ref.name) target = it->get();
      }
      if (!target) return {nullptr, nullptr};
      // `context` first loads a grammar whose contexts are still unread, so resolving a reference
      // can trigger that work.
      return {target, target->context(ref.sub.empty() ? "main" : ref.sub)};
    }
  }
  return {nullptr, nullptr};
}

// Stops at the first bad reference and returns its message; nullopt means none was found. It reads
// `contexts` directly, so a grammar not yet loaded contributes no rules here.
std::optional<std::string> unresolved_reference(const SyntaxSet& set) {
  for (const SyntaxRef& s : set.syntaxes()) {
    for (const Context& ctx : s->contexts) {
      for (const Rule& rule : ctx.rules) {
        auto check = [&](const ContextRef& ref) -> std::optional<std::string> {
          if (resolve_ref(set, *s, ref).second) return std::nullopt;
          std::string what = ref.name;
          if (!ref.sub.empty()) what += "#" + ref.sub;
          return "syntax `" + s->name + "` refers to `" + what + "`, which does not exist";
        };
        if (const ContextRef* inc = std::get_if<ContextRef>(&rule.v)) {
          if (auto e = check(*inc)) return e;
        } else {
          for (const ContextRef& t : std::get<MatchRule>(rule.v).targets)
            if (auto e = check(t)) return e;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace zarvo::highlight
