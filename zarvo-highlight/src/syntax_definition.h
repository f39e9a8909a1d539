#pragma once

// The parsed form of one grammar: its contexts, each an ordered list of match rules and
// includes, with the references between contexts kept as written and resolved against the
// syntax set when highlighting.

#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "grammar_regex.h"
#include "zarvo/highlight/highlight.h"

namespace zarvo::highlight {

struct ContextRef {
  enum class Kind { Named, Anonymous, Scope, File } kind = Kind::Named;
  std::string name;  // context name; or the syntax's scope or file name
  std::string sub;   // Scope and File: the context within ("main" when empty)
  std::size_t anon = 0;
};

enum class Action { None, Push, Pop, Set };

struct MatchRule {
  std::shared_ptr<Regex> regex;
  ScopeStack scope;
  std::vector<std::pair<std::size_t, ScopeStack>> captures;
  Action action = Action::None;
  std::size_t pop_count = 1;
  std::vector<ContextRef> targets;
};

struct Rule {
  std::variant<MatchRule, ContextRef> v;  // a match, or an include
};

struct Context {
  std::string name;  // empty for anonymous contexts
  ScopeStack meta_scope;
  ScopeStack meta_content_scope;
  bool include_prototype = true;
  std::size_t clear_scopes = 0;  // scopes of the stack below that this context hides
  std::vector<Rule> rules;
};

class SyntaxDefinition {
 public:
  std::string name;
  std::string scope;
  std::vector<std::string> extensions;
  bool hidden = false;
  std::vector<Context> contexts;  // named and anonymous
  std::map<std::string, std::size_t, std::less<>> named;
  // Reads the contexts on first use (most grammars of the built-in set are never used in a
  // run); until then only the name, scope and extensions are known.
  void (*loader)(SyntaxDefinition& self, const void* source) = nullptr;
  const void* source = nullptr;

  const Context* context(std::string_view n) const {
    load();
    auto it = named.find(n);
    return it == named.end() ? nullptr : &contexts[it->second];
  }
  void load() const {
    if (loader) std::call_once(loaded_, [this] { loader(const_cast<SyntaxDefinition&>(*this), source); });
  }

 private:
  mutable std::once_flag loaded_;
};

// Scope names separated by spaces or tabs ("string.quoted meta.x").
ScopeStack split_scopes(std::string_view text);

enum class CheckRegexes { Yes, No };
std::expected<SyntaxRef, std::string> parse_syntax(std::string_view text, CheckRegexes check);

// A grammar in the TextMate format (its JSON form).
std::expected<SyntaxRef, std::string> parse_textmate_grammar(std::string_view text, CheckRegexes check);
struct YamlNode;
// The contexts of a TextMate grammar document into `syntax` (whose name and scope are set).
bool read_textmate_contexts(const YamlNode& doc, SyntaxDefinition& syntax, CheckRegexes check, std::string& error);

// The syntax and context a reference names, seen from `from`.
std::pair<const SyntaxDefinition*, const Context*> resolve_ref(const SyntaxSet& set, const SyntaxDefinition& from,
                                                                const ContextRef& ref);

}  // namespace zarvo::highlight
