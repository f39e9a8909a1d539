// Style-chain lookups: copied, by reference and folded, with the field defaults, in one table.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/property.h"

namespace zarvo {
namespace {

Property leading(double em) { return par::leading.property(Length::ems(em)); }
// A meta item told apart by its URL.
Meta link(const char* url) { return Meta{Meta::Link{Destination(Str(url))}}; }
// Builds one property holding all the items, so a row can tell the order inside a list from the
// order between lists.
Property meta_prop(std::initializer_list<const char*> urls) {
  CowVec<Meta> items;
  for (const char* u : urls) items.push_back(link(u));
  return meta::data.property(std::move(items));
}
// Joins the URLs without a separator; one-letter URLs keep the order readable, as in "abc".
std::string urls(const CowVec<Meta>& items) {
  std::string out;
  for (const Meta& m : items) out += std::get<Str>(std::get<Meta::Link>(m.v).dest).str();
  return out;
}

struct LookupCase {
  std::string_view what;
  std::vector<std::vector<Property>> lists;  // outermost first
  std::optional<double> own_leading;
  // Where nothing sets the leading, rows expect the field default of 0.65em.
  double leading_em;                         // copied and by reference
  std::string folded_urls;                   // meta.data, folded
};

TEST(StyleLookup, CopiedReferencedFoldedAndDefaults) {
  const Recipe recipe{Span::detached(), std::nullopt, Transformation(content_empty())};
  // The colbreak row still expects 0.65, which shows that a property is matched by its element and
  // not by the field id alone.
  const LookupCase cases[] = {
      {"empty chain: defaults", {}, std::nullopt, 0.65, ""},
      {"later entry of a list wins", {{leading(1), leading(2)}}, std::nullopt, 2, ""},
      {"inner list wins", {{leading(1)}, {leading(3)}}, std::nullopt, 3, ""},
      {"own value wins", {{leading(1)}}, 5.0, 5, ""},
      {"same field id of another kind is ignored", {{colbreak::weak.property(true)}}, std::nullopt, 0.65, ""},
      {"folded values: outer items first", {{meta_prop({"a"})}, {meta_prop({"b", "c"})}}, std::nullopt, 0.65, "abc"},
      {"empty lists change nothing", {{}, {leading(4)}, {}}, std::nullopt, 4, ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    // All lists are finished before the first link is made, so no later push_back moves a list
    // that a link was built from.
    std::vector<Styles> lists;
    for (const auto& props : c.lists) {
      Styles s;
      for (const Property& p : props) {
        s.set(p);
        s.push(Style(recipe));  // recipes between properties do not stop the walk
      }
      lists.push_back(std::move(s));
    }
    std::vector<StyleChain> links;
    // Room for the root and one link per list, so adding links never moves the earlier ones, which
    // the next link is chained from.
    links.reserve(lists.size() + 1);
    links.push_back(StyleChain{});
    for (const Styles& s : lists) links.push_back(links.back().chain(s));
    const StyleChain& chain = links.back();

    ParElem elem;
    if (c.own_leading) elem.leading = Length::ems(*c.own_leading);
    EXPECT_EQ(par::leading.get(elem, chain).em.v.get(), c.leading_em);
    EXPECT_EQ(style_get_ref<par::leading>(elem, chain).em.v.get(), c.leading_em);
    EXPECT_EQ(urls(meta::data.get(chain)), c.folded_urls);
  }
}

TEST(StyleLookup, FoldedOwnValueIsInnermost) {
  Styles outer;
  outer.set(meta_prop({"a"}));
  const StyleChain chain = StyleChain{}.chain(outer);
  MetaElem elem;
  elem.data = CowVec<Meta>{link("z")};
  // The element's own items come after those of the chain, hence "az" and not "za".
  EXPECT_EQ(urls(meta::data.get(elem, chain)), "az");
}

TEST(StyleLookup, LongFoldedChainsFoldWithoutRecursion) {
  // One list per link makes the chain 100000 deep; a fold using a stack frame per link could run
  // out of stack here.
  std::vector<Styles> lists(100000);
  std::vector<StyleChain> links;
  links.reserve(lists.size() + 1);
  links.push_back(StyleChain{});
  for (Styles& s : lists) {
    s.set(meta_prop({"x"}));
    links.push_back(links.back().chain(s));
  }
  // The items are all equal, so the count also shows that folding keeps duplicates.
  EXPECT_EQ(meta::data.get(links.back()).size(), 100000u);
}

TEST(StyleLookup, ReferencedDefaultIsBuiltOnce) {
  const StyleChain empty;
  // Each thread writes only its own slot, and the slots are read after both joins, so the test
  // itself has no data race.
  const Length* seen[2] = {};
  std::thread a([&] { seen[0] = &style_get_ref<par::leading>(empty); });
  std::thread b([&] { seen[1] = &style_get_ref<par::leading>(empty); });
  a.join();
  b.join();
  // Equal addresses show that both threads were given the same default object, not merely equal
  // values.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->em.v.get(), 0.65);
}

}  // namespace
}  // namespace zarvo
