#pragma once

// The parsed form of one grammar: its contexts, each an ordered list of match rules and
// includes, with the references between contexts kept as written and resolved against the
// syntax set when highlighting.

#include <map>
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

  const Context* context(std::string_view n) const {
    auto it = named.find(n);
    return it == named.end() ? nullptr : &contexts[it->second];
  }
};

enum class CheckRegexes { Yes, No };
std::expected<SyntaxRef, std::string> parse_syntax(std::string_view text, CheckRegexes check);

// The syntax and context a reference names, seen from `from`.
std::pair<const SyntaxDefinition*, const Context*> resolve_ref(const SyntaxSet& set, const SyntaxDefinition& from,
                                                                const ContextRef& ref);

}  // namespace zarvo::highlight
