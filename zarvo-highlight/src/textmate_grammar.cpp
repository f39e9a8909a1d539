// Reading a grammar in the TextMate format (the JSON form), into the same contexts as a
// Sublime grammar: a rule list is a context, a begin/end rule pushes a context of its own that
// its end pattern pops, and the repository's entries are named contexts that includes reach.

#include <algorithm>
#include <unordered_map>

#include "syntax_definition.h"
#include "yaml_tree.h"

namespace zarvo::highlight {

namespace {

const std::string* scalar_of(const YamlNode& rule, std::string_view key) {
  const YamlNode* n = rule.get(key);
  return n && n->is_scalar() ? &n->scalar : nullptr;
}

struct TmReader {
  SyntaxDefinition& syntax;
  CheckRegexes check;
  std::string error;
  // The repositories in reach, innermost last: a rule may carry a repository of its own.
  std::vector<const YamlNode*> repositories;
  // The context made for each repository entry, so that every include of it shares one.
  std::unordered_map<const YamlNode*, std::size_t> entry_context;

  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  std::shared_ptr<Regex> regex(std::string_view source) {
    auto re = std::make_shared<Regex>(std::string(source));
    if (check == CheckRegexes::Yes) {
      std::string e = re->check();
      if (!e.empty() && !re->refers_back()) return fail(std::move(e)), nullptr;
    }
    return re;
  }

  // `{"1": {"name": "..."}, ...}`; a capture's own patterns are not applied, its name is.
  bool read_captures(const YamlNode* n, std::vector<std::pair<std::size_t, ScopeStack>>& out) {
    if (!n) return true;
    if (!n->is_map()) return n->is_seq() ? read_capture_list(*n, out) : fail("captures must be an object");
    for (const auto& [k, v] : n->entries) {
      if (!k->is_scalar() || !v->is_map()) continue;
      std::size_t group = 0;
      if (k->scalar.empty() || k->scalar.size() > 4) continue;
      bool digits = true;
      for (char c : k->scalar) {
        if (c < '0' || c > '9') digits = false;
        group = group * 10 + static_cast<std::size_t>(c - '0');
      }
      if (!digits) continue;
      if (const std::string* name = scalar_of(*v, "name")) out.emplace_back(group, split_scopes(*name));
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
  }
  // Captures given as a list: the group is the position.
  bool read_capture_list(const YamlNode& n, std::vector<std::pair<std::size_t, ScopeStack>>& out) {
    for (std::size_t i = 0; i < n.items.size(); ++i)
      if (n.items[i]->is_map())
        if (const std::string* name = scalar_of(*n.items[i], "name")) out.emplace_back(i, split_scopes(*name));
    return true;
  }

  const YamlNode* repository_entry(std::string_view name) const {
    for (auto it = repositories.rbegin(); it != repositories.rend(); ++it)
      if (const YamlNode* e = (*it)->get(name)) return e;
    return nullptr;
  }

  // The context of a repository entry (made on first reference; entries may refer to
  // themselves, so the index is taken before the entry is read).
  std::optional<std::size_t> context_of_entry(const YamlNode& entry, std::size_t depth) {
    if (auto it = entry_context.find(&entry); it != entry_context.end()) return it->second;
    const std::size_t index = syntax.contexts.size();
    syntax.contexts.emplace_back();
    entry_context.emplace(&entry, index);
    Context ctx;
    const bool holder = entry.is_map() && !entry.get("match") && !entry.get("begin") && !entry.get("include");
    bool ok = true;
    if (holder) {
      // A list of patterns under a name: its rules are the context's own.
      const YamlNode* own = entry.get("repository");
      const bool scoped = own && own->is_map();
      if (scoped) repositories.push_back(own);
      ok = read_patterns(entry.get("patterns"), ctx, depth + 1);
      if (scoped) repositories.pop_back();
    } else {
      ok = read_rule_into(entry, ctx, depth + 1);
    }
    if (!ok) return std::nullopt;
    syntax.contexts[index] = std::move(ctx);
    return index;
  }

  std::optional<ContextRef> include_ref(std::string_view target, std::size_t depth) {
    ContextRef ref;
    if (target == "$self" || target == "$base") {
      ref.name = "main";
      return ref;
    }
    if (target.starts_with("#")) {
      const YamlNode* entry = repository_entry(target.substr(1));
      if (!entry) return std::nullopt;  // a reference to nothing adds nothing
      auto index = context_of_entry(*entry, depth);
      if (!index) return std::nullopt;
      ref.kind = ContextRef::Kind::Anonymous;
      ref.anon = *index;
      return ref;
    }
    ref.kind = ContextRef::Kind::Scope;
    if (const auto hash = target.find('#'); hash != std::string_view::npos) {
      ref.name = std::string(target.substr(0, hash));
      ref.sub = std::string(target.substr(hash + 1));
    } else {
      ref.name = std::string(target);
    }
    return ref;
  }

  // One rule of a pattern list, appended to `ctx`.
  bool read_rule_into(const YamlNode& rule, Context& ctx, std::size_t depth) {
    if (depth > kMaxYamlDepth) return fail("rules nest too deeply");
    if (!rule.is_map()) return true;
    if (const YamlNode* d = rule.get("disabled"); d && d->is_scalar() && (d->scalar == "1" || d->scalar == "true"))
      return true;
    const YamlNode* own_repository = rule.get("repository");
    const bool scoped = own_repository && own_repository->is_map();
    if (scoped) repositories.push_back(own_repository);
    const bool ok = read_rule_body(rule, ctx, depth);
    if (scoped) repositories.pop_back();
    return ok;
  }

  bool read_rule_body(const YamlNode& rule, Context& ctx, std::size_t depth) {
    if (const std::string* target = scalar_of(rule, "include")) {
      if (auto ref = include_ref(*target, depth)) ctx.rules.push_back(Rule{std::move(*ref)});
      return error.empty();
    }
    if (const std::string* match = scalar_of(rule, "match")) {
      MatchRule m;
      m.regex = regex(*match);
      if (!m.regex) return false;
      if (const std::string* name = scalar_of(rule, "name")) m.scope = split_scopes(*name);
      if (!read_captures(rule.get("captures"), m.captures)) return false;
      ctx.rules.push_back(Rule{std::move(m)});
      return true;
    }
    if (const std::string* begin = scalar_of(rule, "begin")) return read_begin(rule, *begin, ctx, depth);
    // A rule of patterns only: its rules, in a context of their own, included here.
    if (const YamlNode* patterns = rule.get("patterns")) {
      Context inner;
      if (!read_patterns(patterns, inner, depth + 1)) return false;
      syntax.contexts.push_back(std::move(inner));
      ContextRef ref;
      ref.kind = ContextRef::Kind::Anonymous;
      ref.anon = syntax.contexts.size() - 1;
      ctx.rules.push_back(Rule{std::move(ref)});
    }
    return true;
  }

  // begin/end: the begin match pushes a context named by the rule, whose end match pops it.
  // begin/while: the context lasts while each following line starts with the while pattern.
  bool read_begin(const YamlNode& rule, const std::string& begin, Context& ctx, std::size_t depth) {
    MatchRule push;
    push.regex = regex(begin);
    if (!push.regex) return false;
    const YamlNode* begin_captures = rule.get("beginCaptures");
    if (!read_captures(begin_captures ? begin_captures : rule.get("captures"), push.captures)) return false;
    push.action = Action::Push;

    Context inner;
    inner.include_prototype = false;
    if (const std::string* name = scalar_of(rule, "name")) inner.meta_scope = split_scopes(*name);
    if (const std::string* content = scalar_of(rule, "contentName")) inner.meta_content_scope = split_scopes(*content);
    MatchRule close;
    close.action = Action::Pop;
    if (const std::string* end = scalar_of(rule, "end")) {
      close.regex = regex(*end);
      const YamlNode* end_captures = rule.get("endCaptures");
      if (!close.regex || !read_captures(end_captures ? end_captures : rule.get("captures"), close.captures))
        return false;
    } else if (const std::string* whilst = scalar_of(rule, "while")) {
      // The line's start goes on with the block; any other line start ends it.
      MatchRule keep;
      keep.regex = regex("^(?:" + *whilst + ")");
      if (!keep.regex || !read_captures(rule.get("whileCaptures"), keep.captures)) return false;
      inner.rules.push_back(Rule{std::move(keep)});
      close.regex = regex("^(?!(?:" + *whilst + "))");
      if (!close.regex) return false;
    } else {
      // Without an end the context lasts to the end of the text.
      close.regex = regex("(?!)");
      if (!close.regex) return false;
    }
    const YamlNode* last = rule.get("applyEndPatternLast");
    const bool end_last = last && last->is_scalar() && (last->scalar == "1" || last->scalar == "true");
    if (!end_last) inner.rules.push_back(Rule{std::move(close)});
    if (!read_patterns(rule.get("patterns"), inner, depth + 1)) return false;
    if (end_last) inner.rules.push_back(Rule{std::move(close)});

    syntax.contexts.push_back(std::move(inner));
    ContextRef ref;
    ref.kind = ContextRef::Kind::Anonymous;
    ref.anon = syntax.contexts.size() - 1;
    push.targets.push_back(std::move(ref));
    ctx.rules.push_back(Rule{std::move(push)});
    return true;
  }

  bool read_patterns(const YamlNode* patterns, Context& ctx, std::size_t depth) {
    if (!patterns) return true;
    if (!patterns->is_seq()) return fail("patterns must be a list");
    for (const YamlRef& item : patterns->items)
      if (!read_rule_into(*item, ctx, depth)) return false;
    return true;
  }
};

}  // namespace

bool read_textmate_contexts(const YamlNode& doc, SyntaxDefinition& syntax, CheckRegexes check, std::string& error) {
  TmReader r{syntax, check, {}, {}, {}};
  const YamlNode* repository = doc.get("repository");
  if (repository && repository->is_map()) r.repositories.push_back(repository);
  Context main;
  main.name = "main";
  if (!r.read_patterns(doc.get("patterns"), main, 0)) {
    error = r.error;
    return false;
  }
  syntax.contexts.push_back(std::move(main));
  syntax.named.emplace("main", syntax.contexts.size() - 1);
  // The repository's entries by name, for grammars that include one of them ("source.x#name").
  if (repository && repository->is_map()) {
    for (const auto& [k, v] : repository->entries) {
      if (!k->is_scalar() || k->scalar == "main") continue;
      auto index = r.context_of_entry(*v, 0);
      if (!index) {
        error = r.error;
        return false;
      }
      syntax.named.emplace(k->scalar, *index);
    }
  }
  return true;
}

std::expected<SyntaxRef, std::string> parse_textmate_grammar(std::string_view text, CheckRegexes check) {
  auto root = parse_yaml(text);
  if (!root) return std::unexpected(std::move(root.error()));
  const YamlNode& doc = **root;
  if (!doc.is_map()) return std::unexpected(std::string("a grammar must be an object"));
  const std::string* scope = scalar_of(doc, "scopeName");
  if (!scope || scope->empty()) return std::unexpected(std::string("the grammar has no scopeName"));
  auto syntax = std::make_shared<SyntaxDefinition>();
  syntax->scope = *scope;
  if (const std::string* name = scalar_of(doc, "displayName")) {
    syntax->name = *name;
  } else if (const std::string* plain = scalar_of(doc, "name")) {
    syntax->name = *plain;
  } else {
    const auto dot = scope->rfind('.');
    syntax->name = dot == std::string::npos ? *scope : scope->substr(dot + 1);
  }
  if (const YamlNode* types = doc.get("fileTypes"); types && types->is_seq())
    for (const YamlRef& t : types->items)
      if (t->is_scalar()) syntax->extensions.push_back(t->scalar);
  std::string error;
  if (!read_textmate_contexts(doc, *syntax, check, error)) return std::unexpected(std::move(error));
  return SyntaxRef(std::move(syntax));
}

}  // namespace zarvo::highlight
