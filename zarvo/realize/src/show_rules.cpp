#include "zarvo/realize/show_rules.h"

#include <atomic>
#include <span>

#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/property.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/show.h"
#include "zarvo/realize/realize.h"

namespace zarvo {

namespace {

bool is_regex_recipe(const Recipe& recipe) {
  return recipe.selector && std::holds_alternative<Selector::Regex>(recipe.selector->repr());
}

// The number of recipe entries of the whole chain.
std::size_t recipe_depth(const StyleChain& styles) {
  std::size_t n = 0;
  for (const StyleChain* link = &styles; link; link = link->tail) {
    for (std::size_t i = 0; i < link->len; ++i) n += std::holds_alternative<Recipe>(link->head[i].style) ? 1 : 0;
  }
  return n;
}

// A recipe's function runs knowing where its element stands and the styles there.
SourceResult<Content> apply_recipe_in_context(Engine& engine, const Recipe& recipe, Content target,
                                              const StyleChain& styles) {
  TrackedContext known{target.record()->location, &styles};
  Context context(known);
  return recipe_apply(&engine, &context, recipe, std::move(target));
}

// A copy of the text element holding a part of its text; the rest of the element is kept.
Content text_part(const Content& text, std::string_view part) {
  Content copy = text;
  content_payload_mut<TextElem>(copy).text = Str(part);
  return copy;
}

SourceResult<Content> apply_show_step(Engine& engine, const Content& target, const ShowStep& step,
                                      const StyleChain& styles) {
  if (!step.recipe) {
    const auto* show = content_capability<ShowCapability>(target);
    return show->show(&engine, target, styles);
  }
  const Recipe& recipe = *step.recipe;
  if (is_regex_recipe(recipe)) {
    const auto& sel = std::get<Selector::Regex>(recipe.selector->repr());
    const std::optional<Regex> regex = regex_of_value(Value::dynamic(sel.regex));
    const TextElem* text = content_to<TextElem>(target);
    const std::string_view whole = text->text.view();
    CowVec<Content> pieces;
    std::size_t cursor = 0;
    std::optional<DiagList> failed;
    regex->for_each_match(whole, [&](const RegexMatch& m) {
      // An empty match (a word boundary, say) replaces nothing: stepping past it keeps the
      // output free of empty texts however often the pattern matches.
      if (m.start == m.end) return true;
      if (cursor < m.start) pieces.push_back(text_part(target, whole.substr(cursor, m.start - cursor)));
      auto out = apply_recipe_in_context(engine, recipe, text_part(target, whole.substr(m.start, m.end - m.start)), styles);
      if (!out) {
        failed = std::move(out.error());
        return false;
      }
      pieces.push_back(std::move(*out));
      cursor = m.end;
      return true;
    });
    if (failed) return std::unexpected(std::move(*failed));
    if (cursor < whole.size()) pieces.push_back(cursor == 0 ? target : text_part(target, whole.substr(cursor)));
    // The rule never applies again to text inside its own output.
    return content_styled(content_sequence(std::move(pieces)), Style(Revocation{step.index}));
  }
  Content guarded = target;
  content_set_lifecycle_bit(guarded, step.index);
  return apply_recipe_in_context(engine, recipe, std::move(guarded), styles);
}

// The user rules that apply to the target: the show-set styles of those that match (unless the
// target is prepared) and the first show step not yet applied to it nor revoked.
void match_rules(Engine& engine, const Content& target, const StyleChain& styles, Verdict& verdict) {
  const bool prepared = verdict.prepared;
  // Matching sees the fields synthesis would give; a failed synthesis is left to preparation.
  Content matched = target;
  if (!prepared) {
    if (const auto* synth = content_capability<SynthesizeCapability>(target)) {
      matched = content_clone(target, target.span());
      (void)synth->synthesize(&engine, matched, styles);
    }
  }

  RecipeIndexSet revoked;
  std::size_t r = 0;
  std::optional<std::size_t> depth;
  bool done = false;
  for (const StyleChain* link = &styles; link && !done; link = link->tail) {
    for (std::size_t i = link->len; i-- > 0 && !done;) {
      const Style& style = link->head[i].style;
      if (const auto* rev = std::get_if<Revocation>(&style)) {
        revoked.insert(rev->index);
        continue;
      }
      const auto* recipe = std::get_if<Recipe>(&style);
      if (!recipe) continue;
      if (!recipe->selector || !selector_matches(*recipe->selector, matched, &styles)) {
        ++r;
        continue;
      }
      if (const auto* list = std::get_if<Styles>(&recipe->transform); list && !is_regex_recipe(*recipe)) {
        // A show-set rule: rules met later lie further out, so they go in front.
        if (!prepared) verdict.map.apply(*list);
        ++r;
        continue;
      }
      if (!verdict.step) {
        if (!depth) depth = recipe_depth(styles);
        const std::size_t index = *depth - r;
        if (!content_lifecycle_bit(target, index) && !revoked.contains(index)) {
          verdict.step = ShowStep{recipe, index};
          if (prepared) done = true;
        }
      }
      ++r;
    }
  }
}

// Which of the capabilities a verdict asks about the target's kind has, found in one pass over
// its capabilities rather than one pass for each.
struct ShowFacts {
  bool show = false;
  bool show_set = false;
  bool locatable = false;
  bool synthesize = false;
};
ShowFacts show_facts(const Content& target) noexcept {
  ShowFacts facts;
  if (!target) return facts;
  const auto scan = [&facts](std::span<const Capability> list) {
    for (const Capability& c : list) {
      facts.show = facts.show || c.id == ShowCapability::kId;
      facts.show_set = facts.show_set || c.id == ShowStylesCapability::kId;
      facts.locatable = facts.locatable || c.id == LocatableCapability::kId;
      facts.synthesize = facts.synthesize || c.id == SynthesizeCapability::kId;
    }
  };
  const ElementDescriptor& kind = content_element(target);
  scan(kind.capabilities);
  if (const auto* more = kind.installed_capabilities.load(std::memory_order_acquire)) scan(*more);
  return facts;
}

}  // namespace

bool chain_has_rules(const StyleChain& styles) noexcept {
  for (const StyleChain* link = &styles; link; link = link->tail) {
    for (const StyleEntry* e = link->head, *end = link->head + link->len; e != end; ++e) {
      if (!std::holds_alternative<Property>(e->style)) return true;
    }
  }
  return false;
}

std::optional<Verdict> show_rule_verdict(Engine& engine, const Content& target, const StyleChain& styles,
                                         ChainRules rules) {
  Verdict verdict{content_lifecycle_bit(target, 0), Styles(), std::nullopt};
  const ShowFacts facts = show_facts(target);
  // A chain without rules matches nothing; matching a kind that synthesizes still synthesizes
  // a copy first (what a selector would see), and is left to do so.
  if (rules == ChainRules::Unknown && (facts.synthesize || chain_has_rules(styles))) {
    match_rules(engine, target, styles, verdict);
  }
  const bool prepared = verdict.prepared;
  if (!verdict.step && facts.show) verdict.step = ShowStep{};
  if (!verdict.step && verdict.map.empty()) {
    const bool needs_preparing =
        target.record()->label.has_value() || facts.show_set || facts.locatable || facts.synthesize;
    if (prepared || !needs_preparing) return std::nullopt;
  }
  return verdict;
}

SourceResult<std::optional<Content>> process_show_rules(Engine& engine, RealizeArenas& arenas, const Content& target,
                                                        const StyleChain& styles, ChainRules rules) {
  std::optional<Verdict> verdict = show_rule_verdict(engine, target, styles, rules);
  if (!verdict) return std::optional<Content>();

  Content element = target;
  Styles map = std::move(verdict->map);
  std::optional<Content> meta;
  const StyleChain* chain = &styles;
  if (!verdict->prepared) {
    // 1. A location for located and labelled elements.
    const ElementRecord& rec = *element.record();
    if (!rec.location && (content_capability<LocatableCapability>(element) || rec.label)) {
      const Hash128 hash = content_hash128(element);
      Locator& locator = engine.locator ? *engine.locator : arenas.locator();
      content_set_location(element, locator.locate(hash));
    }
    // 2. The element's own show-set styles lie outside the user's.
    if (const auto* show_set = content_capability<ShowStylesCapability>(element)) {
      Styles own = show_set->show_set(element, styles);
      map.apply(std::move(own));
    }
    chain = &arenas.store(styles.chain(arenas.store(map)));
    // 3. Synthesize; 4. materialize the settable fields from the chain.
    if (const auto* synth = content_capability<SynthesizeCapability>(element)) {
      auto done = synth->synthesize(&engine, element, *chain);
      if (!done) return std::unexpected(std::move(done.error()));
    }
    ElementRecord& mut = content_header_mut(element);
    mut.element_hash.reset();
    element.ops()->fill_from_styles(mut, *chain);
    // 5. Located elements leave a marker that survives an empty show output.
    if (element.record()->location) {
      arenas.note_located(element);
      map.set(meta::data.property(CowVec<Meta>{Meta{Meta::Elem{element}}}));
      Content marker = pack(MetaElem{});
      marker.set_span(element.span());
      meta = std::move(marker);
      // Only a show step reads the chain from here on.
      if (verdict->step) chain = &arenas.store(styles.chain(arenas.store(map)));
    }
    // 6. Prepared once: later passes keep the location.
    content_set_lifecycle_bit(element, 0);
  } else if (!map.empty()) {
    chain = &arenas.store(styles.chain(arenas.store(map)));
  }

  Content output = element;
  if (verdict->step) {
    auto shown = apply_show_step(engine, element, *verdict->step, *chain);
    if (shown) {
      output = std::move(*shown);
    } else {
      if (engine.tracer) tracer_delay_tracked(*engine.tracer, shown.error());
      output = content_empty();
    }
  }
  if (meta) output = content_add(std::move(output), std::move(*meta));
  return std::optional<Content>(content_styled_with_list(std::move(output), std::move(map)));
}

}  // namespace zarvo
