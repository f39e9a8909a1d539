// The output tree that callers turn into content: formatted runs, entry markers, the locator
// placeholder, display parts and hidden or partial cites.

#include <gtest/gtest.h>

#include "render_support.h"
#include "zarvo/csl/csl.h"
#include "zarvo/csl/json.h"

namespace {

using namespace zarvo::csl;
using namespace csl_render;

const char* kStyle =
    "<citation><layout prefix=\"(\" suffix=\")\" delimiter=\"; \">"
    "<group delimiter=\", \"><names variable=\"author\"><name form=\"short\"/></names>"
    "<date variable=\"issued\"><date-part name=\"year\"/></date>"
    "<text variable=\"locator\" font-weight=\"bold\"/></group></layout></citation>"
    "<bibliography hanging-indent=\"true\"><layout><text variable=\"title\" font-style=\"italic\"/>"
    "<text value=\"note\" display=\"block\"/></layout></bibliography>";

std::string texts(const std::vector<Child>& children) {
  std::string s;
  for (const Child& c : children) {
    if (auto* t = std::get_if<Text>(&c.value)) s += t->text;
    else if (auto* e = std::get_if<Elem>(&c.value)) s += "[" + (e->entry ? std::to_string(*e->entry) : std::string()) + texts(e->children) + "]";
    else if (auto* p = std::get_if<Transparent>(&c.value)) s += "{" + std::to_string(p->item) + "}";
  }
  return s;
}

TEST(CslRender, CitationsCarryEntryMarkersAndTheLocatorPlaceholder) {
  Request req;
  req.style = style(kStyle);
  req.items = {book("x", "Xu", "Ex"), book("y", "Yi", "Why")};
  CitationItem first{.item = 0, .locator = "12", .locator_marker = true};
  CitationItem second{.item = 1};
  CitationItem hidden{.item = 1, .hidden = true};
  CitationItem author{.item = 0, .purpose = Purpose::AuthorOnly};
  CitationItem year{.item = 0, .purpose = Purpose::YearOnly};
  CitationItem prose{.item = 1, .purpose = Purpose::Prose};
  req.citations = {Citation{.items = {first, second}}, Citation{.items = {hidden}}, Citation{.items = {author}},
                   Citation{.items = {year}}, Citation{.items = {prose}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  ASSERT_EQ(out->citations.size(), 5u);
  EXPECT_EQ(out->citations[4].html, "Yi (2000)");
  EXPECT_EQ(texts(out->citations[0].children), "([0Xu, 2000, {0}]; [1Yi, 2000])");
  EXPECT_EQ(out->citations[0].html, "(Xu, 2000, <b>12</b>; Yi, 2000)");
  // The placeholder keeps the formatting around it.
  const auto& marked = std::get<Elem>(out->citations[0].children[1].value);
  const auto& placeholder = std::get<Transparent>(marked.children.back().value);
  EXPECT_EQ(placeholder.formatting.font_weight, FontWeight::Bold);
  EXPECT_TRUE(out->citations[1].children.empty());
  EXPECT_EQ(out->citations[2].html, "Xu");
  EXPECT_EQ(out->citations[3].html, "2000");
  ASSERT_TRUE(out->bibliography.has_value());
  EXPECT_TRUE(out->bibliography->hanging_indent);
  ASSERT_EQ(out->bibliography->entries.size(), 2u);
  const BibliographyEntry& e = out->bibliography->entries[0];
  EXPECT_EQ(e.key, "x");
  EXPECT_EQ(e.html, "<div class=\"csl-entry\"><i>Ex</i>\n\n    <div class=\"csl-block\">note</div>\n</div>");
  ASSERT_EQ(e.children.size(), 2u);
  EXPECT_EQ(std::get<Text>(e.children[0].value).formatting.font_style, FontStyle::Italic);
  EXPECT_EQ(std::get<Elem>(e.children[1].value).display, Display::Block);
}

// A URL or DOI that the style prints becomes a link; its affixes stay text around it.
TEST(CslRender, UrlsAndDoisBecomeLinks) {
  Request req;
  req.style = style("<citation><layout><group delimiter=\" \"><text variable=\"DOI\" prefix=\"doi:\"/>"
                    "<text variable=\"URL\" font-style=\"italic\"/></group></layout></citation>");
  Item it = book("x", "Xu", "Ex");
  it.variables["DOI"] = "10.1000/182";
  it.variables["URL"] = "https://example.org/a?b&c";
  req.items = {it};
  req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->citations[0].html, "doi:10.1000/182 <i>https://example.org/a?b&#38;c</i>");
  const auto& cite = std::get<Elem>(out->citations[0].children.at(0).value);
  ASSERT_EQ(cite.children.size(), 4u);
  EXPECT_EQ(std::get<Text>(cite.children[0].value).text, "doi:");
  const auto& doi = std::get<Link>(cite.children[1].value);
  EXPECT_EQ(doi.text.text, "10.1000/182");
  EXPECT_EQ(doi.url, "https://doi.org/10.1000/182");
  const auto& url = std::get<Link>(cite.children[3].value);
  EXPECT_EQ(url.url, "https://example.org/a?b&c");
  EXPECT_EQ(url.text.formatting.font_style, FontStyle::Italic);
  // Only web and mail addresses link; a DOI's odd characters are escaped in its address.
  it.variables["URL"] = "javascript:alert(1)";
  it.variables["DOI"] = "doi:10.1000/a b<c>";
  req.items = {it};
  out = render(req);
  ASSERT_TRUE(out.has_value());
  const auto& unsafe = std::get<Elem>(out->citations[0].children.at(0).value);
  EXPECT_EQ(std::get<Link>(unsafe.children[1].value).url, "https://doi.org/10.1000/a%20b%3Cc%3E");
  for (const Child& c : unsafe.children) {
    if (auto* l = std::get_if<Link>(&c.value)) {
      EXPECT_FALSE(l->url.starts_with("javascript")) << l->url;
    }
  }
}

// Values with markup nested without end, or unclosed marks by the thousand, render in bounded
// depth and time; what lies beyond the limits stays text.
TEST(CslRender, HostileMarkupInValuesStaysBounded) {
  Request req;
  req.style = style("<citation><layout><text variable=\"title\" quotes=\"true\"/></layout></citation>");
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string nested = repeat("<i>", 5000) + "x" + repeat("</i>", 5000);  // below the size limit
  std::string unclosed = repeat("<b>\"'a", 10000);
  std::string huge = repeat("<i>", 100000) + "x" + repeat("</i>", 100000);  // above it
  req.items = {book("x", "Xu", nested), book("y", "Yi", unclosed), book("z", "Zo", "<i><i><b>a</b></i></i>"),
               book("h", "Hu", huge)};
  for (std::size_t i = 0; i < req.items.size(); ++i) req.citations.push_back(Citation{.items = {CitationItem{.item = i}}});
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_NE(out->citations[0].html.find("x"), std::string::npos);
  EXPECT_GT(out->citations[1].html.size(), 60000u);
  EXPECT_NE(out->citations[3].html.find("&#60;i&#62;x&#60;/i&#62;"), std::string::npos);
  EXPECT_EQ(out->citations[2].html, "\u201c<i><span style=\"font-style:normal;\"><b>a</b></span></i>\u201d");

  // Given names made into initials look for the end of each tag once, however many open.
  Request names;
  names.style = style("<citation><layout delimiter=\"; \"><names variable=\"author\"><name initialize-with=\".\"/></names></layout></citation>");
  Item opens = book("o", "Oz", "T"), tags = book("t", "Ty", "T");
  opens.names["author"].front().given = repeat("<", 200000) + "J";
  tags.names["author"].front().given = repeat("<b>J</b> ", 5000);
  names.items = {opens, tags};
  names.citations = {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}}}};
  auto named = render(names);
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_NE(named->citations[0].html.find("Oz"), std::string::npos);
  EXPECT_NE(named->citations[0].html.find("<b>J.</b><b>J.</b>"), std::string::npos);
}

// Numbers longer than any the processor computes with are shown as written, never read into a
// machine integer (page ranges, ordinals, style attributes).
TEST(CslRender, HugeNumbersAreShownAsWritten) {
  Request req;
  std::string digits(40, '9');
  auto s = parse_style("<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\" page-range-format=\"chicago\">"
                       "<citation et-al-min=\"" + digits + "\"><layout><group delimiter=\" \"><text variable=\"page\"/>"
                       "<number variable=\"edition\" form=\"ordinal\"/><names variable=\"author\"/></group></layout></citation></style>");
  ASSERT_TRUE(s.has_value());
  req.style = *s;
  Item it = book("x", "Xu", "Ex");
  it.variables["page"] = digits + "-" + digits.substr(1) + "8";
  it.variables["edition"] = digits;
  req.items = {it};
  req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->citations[0].html, digits + "\u2013" + "98 " + digits + " A. Xu");
}

TEST(CslRender, RefusesAnItemIndexOutOfRange) {
  Request req;
  req.style = style(kStyle);
  req.items = {book("x", "Xu", "Ex")};
  req.citations = {Citation{.items = {CitationItem{.item = 3}}}};
  EXPECT_FALSE(render(req).has_value());
}

// Forty macros that each call the next twice would render 2^40 texts: every path of the
// processor (each citation form, the bibliography, its sort keys, disambiguation) fails instead.
TEST(CslRender, MacrosThatMultiplyEndWithAnError) {
  std::string macros;
  for (int i = 0; i < 40; ++i)
    macros += "<macro name=\"m" + std::to_string(i) + "\">" +
              (i == 39 ? std::string("<text value=\"x\"/>")
                       : "<text macro=\"m" + std::to_string(i + 1) + "\"/><text macro=\"m" + std::to_string(i + 1) + "\"/>") +
              "</macro>";
  const std::string citation =
      "<citation disambiguate-add-names=\"true\" disambiguate-add-year-suffix=\"true\">"
      "<layout><text macro=\"m0\"/></layout></citation>";
  const std::string bibliography =
      "<bibliography><sort><key macro=\"m0\"/></sort><layout><text macro=\"m0\"/></layout></bibliography>";
  StylePtr doubling = style(macros + citation + bibliography);
  for (Purpose purpose : {Purpose::None, Purpose::Prose, Purpose::AuthorOnly, Purpose::YearOnly, Purpose::Full}) {
    SCOPED_TRACE(static_cast<int>(purpose));
    Request req;
    req.style = doubling;
    req.items = {book("x", "Xu", "Ex"), book("y", "Xu", "Ex")};
    req.citations = {Citation{.items = {CitationItem{.item = 0, .purpose = purpose}}}};
    auto out = render(req);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), "the style's macros expand into too much output");
  }
  Request bib;
  bib.style = doubling;
  bib.items = {book("x", "Xu", "Ex")};
  bib.all_items = true;
  EXPECT_FALSE(render(bib).has_value());
  // The next request on the same thread is not affected.
  Request req;
  req.style = style(kStyle);
  req.items = {book("x", "Xu", "Ex")};
  req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
  EXPECT_TRUE(render(req).has_value());
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

Item turing() {
  Item it;
  it.id = "turing";
  it.type = "article-journal";
  it.names["author"] = {Name{.family = "Turing", .given = "Alan M."}};
  it.variables["title"] = "On computable numbers, with an application to the Entscheidungsproblem";
  it.variables["container-title"] = "Proceedings of the London Mathematical Society";
  it.variables["volume"] = "42";
  it.variables["page"] = "230-265";
  it.dates["issued"] = Date{.parts = {{1936, 0, 0}}};
  return it;
}

// Each citation form of the styles a document most often names, as those styles write it.
TEST(CslRender, CitationFormsFollowTheStyle) {
  struct Row {
    std::string_view style;
    std::string_view normal, prose, full, author, year;
  };
  const Row rows[] = {
      {"apa", "(Turing, 1936)", "Turing (1936)",
       "Turing, A. M. (1936). On computable numbers, with an application to the Entscheidungsproblem. "
       "<i>Proceedings of the London Mathematical Society</i>, <i>42</i>, 230\u2013265.",
       "Turing", "1936"},
      {"ieee", "[1]", "Turing [1]",
       "A. M. Turing, \u201cOn computable numbers, with an application to the Entscheidungsproblem,\u201d "
       "<i>Proceedings of the London Mathematical Society</i>, vol. 42, pp. 230\u2013265, 1936.",  // no page range format: the delimiter only
       "Turing", "1936"},
      {"chicago-author-date", "(Turing 1936)", "Turing (1936)",
       "Turing, Alan M. 1936. \u201cOn Computable Numbers, with an Application to the Entscheidungsproblem.\u201d "
       "<i>Proceedings of the London Mathematical Society</i> 42: 230\u201365.",
       "Turing", "1936"},
      // A note's short form; in the running text it reads the same, without the note's period.
      {"chicago-notes", "Turing, \u201cOn Computable Numbers, with an Application to the Entscheidungsproblem.\u201d",
       "Turing, \u201cOn Computable Numbers, with an Application to the Entscheidungsproblem\u201d",
       "Turing, Alan M. \u201cOn Computable Numbers, with an Application to the Entscheidungsproblem.\u201d "
       "<i>Proceedings of the London Mathematical Society</i> 42 (1936): 230\u201365.",
       "Turing", "1936"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    auto index = builtin_style_find(row.style);
    ASSERT_TRUE(index.has_value());
    auto st = builtin_style(*index);
    ASSERT_TRUE(st.has_value()) << st.error();
    // Each form as the work's first cite in the document.
    auto form = [&](Purpose p) {
      Request req;
      req.style = *st;
      req.items = {turing()};
      req.citations = {Citation{.items = {CitationItem{.item = 0, .purpose = p}}}};
      auto out = render(req);
      EXPECT_TRUE(out.has_value()) << out.error();
      return out && out->citations.size() == 1 ? out->citations[0].html : std::string("?");
    };
    EXPECT_EQ(form(Purpose::None), row.normal);
    EXPECT_EQ(form(Purpose::Prose), row.prose);
    EXPECT_EQ(form(Purpose::Full), row.full);
    EXPECT_EQ(form(Purpose::AuthorOnly), row.author);
    EXPECT_EQ(form(Purpose::YearOnly), row.year);
  }
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Works of one author and year stand apart by their suffixes, and a citation of both names the
// author once.
TEST(CslRender, ApaGathersTheYearsOfOneAuthor) {
  auto st = builtin_style(*builtin_style_find("apa"));
  ASSERT_TRUE(st.has_value()) << st.error();
  Request req;
  req.style = *st;
  for (std::string id : {"doe2020a", "doe2020b"}) {
    Item it;
    it.id = id;
    it.type = "book";
    it.names["author"] = {Name{.family = "Doe", .given = "Jane"}};
    it.variables["title"] = "Book " + id;
    it.dates["issued"] = Date{.parts = {{2020, 0, 0}}};
    req.items.push_back(std::move(it));
  }
  req.citations = {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->citations[0].html, "(Doe, 2020a, 2020b)");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// One name through a `name` element with the given attributes and name parts.
std::string one_name(const Name& name, std::string_view name_el) {
  auto st = style("<citation><layout><names variable=\"author\">" + std::string(name_el) +
                  "</names></layout></citation>");
  Request req;
  req.style = st;
  Item it;
  it.id = "x";
  it.type = "book";
  it.names["author"] = {name};
  req.items = {it};
  req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
  auto out = render(req);
  return out ? out->citations[0].html : out.error();
}

TEST(CslRender, NamePartsParticlesAndInitials) {
  const Name fontaine{.family = "Fontaine", .given = "Jean", .non_dropping_particle = "La", .dropping_particle = "de", .suffix = "III"};
  const std::string parts = "<name-part name=\"family\" prefix=\"(\" suffix=\")\"/><name-part name=\"given\" prefix=\"[\" suffix=\"]\"/>";
  struct Case {
    Name name;
    std::string element;
    std::string_view want;
  } cases[] = {
      // The family part's affixes hold the particles and the suffix in reading order.
      {fontaine, "<name>" + parts + "</name>", "[Jean] (de La Fontaine III)"},
      // Inverted, the demoted particles go with the given name, the suffix after both.
      {fontaine, "<name name-as-sort-order=\"all\" sort-separator=\" \">" + parts + "</name>", "(Fontaine) [Jean de La] III"},
      // Formatting reaches the particle that stands with the family name, not the dropping one.
      {Name{.family = "Meer", .given = "Gerard", .non_dropping_particle = "der", .dropping_particle = "van"},
       "<name><name-part name=\"family\" text-case=\"uppercase\"/></name>", "Gerard van DER MEER"},
      // The given part's formatting reaches the dropping particle; its affixes stay around the given name.
      {Name{.family = "Humboldt", .given = "Alexander", .dropping_particle = "von"},
       "<name><name-part name=\"given\" text-case=\"uppercase\" prefix=\"[\" suffix=\"]\"/></name>",
       "[ALEXANDER] VON Humboldt"},
      {Name{.family = "Humboldt", .given = "Alexander", .dropping_particle = "von"},
       "<name name-as-sort-order=\"all\"><name-part name=\"given\" font-style=\"italic\"/></name>",
       "Humboldt, <i>Alexander</i> <i>von</i>"},
      {Name{.family = "Jones", .given = "John", .non_dropping_particle = "d'"}, "<name/>", "John d\u2019Jones"},
      // Abbreviations keep their letters; a capital digraph opens its initial.
      {Name{.family = "Hudson", .given = "Ph.M.E."}, "<name initialize-with=\". \" initialize=\"false\"/>", "Ph. M. E. Hudson"},
      {Name{.family = "Grant", .given = "Me."}, "<name initialize-with=\".\"/>", "Me. Grant"},
      {Name{.family = "Axford", .given = "ME"}, "<name initialize-with=\".\"/>", "M. Axford"},
      {Name{.family = "Tserendorj", .given = "TSerendorjiin"}, "<name initialize-with=\".\"/>", "Ts. Tserendorj"},
      // Markup around a given name's part stays around its initial, the spaces outside it.
      {Name{.family = "Doe", .given = "<b>John</b> <i>Quincy</i>"}, "<name initialize-with=\". \"/>", "<b>J.</b> <i>Q.</i> Doe"},
      {Name{.family = "Doe", .given = "<b>J</b>-Q"}, "<name initialize-with=\". \"/>", "<b>J.</b>-Q. Doe"},
      {Name{.family = "Doe", .given = "<i>Ph.</i> Quincy"}, "<name initialize-with=\". \" initialize=\"false\"/>", "<i>Ph.</i> Quincy Doe"},
  };
  for (const Case& c : cases) EXPECT_EQ(one_name(c.name, c.element), c.want) << c.element;
}

}  // namespace

namespace {

// Particles written into a CSL-JSON family name are split off as the item is read.
TEST(CslJson, FamilyNamesGiveUpTheirParticles) {
  struct Case {
    std::string_view family, particle, rest;
  } cases[] = {
      {"al-One", "al-", "One"},
      {"v.d. Familyname", "v.d.", "Familyname"},
      {"in 't Familyname", "in 't", "Familyname"},
      {"\\\"van Happel\\\"", "", "van Happel"},  // quoted: taken as written
      {"de-Baca", "", "de-Baca"},
  };
  for (const Case& c : cases) {
    auto items = zarvo::csl::items_from_json("[{\"id\":\"x\",\"author\":[{\"family\":\"" + std::string(c.family) +
                                             "\",\"given\":\"A\"}]}]");
    ASSERT_TRUE(items.has_value()) << items.error();
    const zarvo::csl::Name& n = items->front().names.at("author").front();
    EXPECT_EQ(n.non_dropping_particle, c.particle) << c.family;
    EXPECT_EQ(n.family, c.rest) << c.family;
  }
}

// Lines "name: value" of the note give the variables the item lacks, and leave the note.
TEST(CslJson, NoteLinesGiveVariables) {
  struct Case {
    std::string_view fields, note;
    std::string_view what, want;  // a variable, a date's parts or a name, and the note left
  } cases[] = {
      {"", "event-date: 2004-10-01/2004-10-14", "event-date=2004-10-1/2004-10-14", ""},
      {"", "original_date: 1850\\nRead twice.", "original-date=1850-0-0", "Read twice."},
      {"", "{:reviewed-author: Hall || W. C.}", "reviewed-author=Hall|W. C.", ""},
      {"\"publisher\": \"Own\", ", "publisher: Other\\nSee p. 2: the map", "publisher=Own", "See p. 2: the map"},
      {"", "Note: Not a variable\\nsee: nothing", "", "Note: Not a variable\nsee: nothing"},
  };
  for (const Case& c : cases) {
    auto items = zarvo::csl::items_from_json("[{\"id\":\"x\", " + std::string(c.fields) + "\"note\":\"" + std::string(c.note) + "\"}]");
    ASSERT_TRUE(items.has_value()) << items.error();
    const Item& it = items->front();
    std::string got;
    for (const auto& [k, d] : it.dates) {
      got += k + "=";
      for (std::size_t i = 0; i < d.parts.size(); ++i)
        got += (i ? "/" : "") + std::to_string(d.parts[i].year) + "-" + std::to_string(d.parts[i].month) + "-" + std::to_string(d.parts[i].day);
    }
    for (const auto& [k, list] : it.names) got += k + "=" + list.front().family + "|" + list.front().given;
    for (const auto& [k, v] : it.variables)
      if (k != "note") got += k + "=" + v;
    EXPECT_EQ(got, c.what) << c.note;
    auto note = it.variables.find("note");
    EXPECT_EQ(note == it.variables.end() ? std::string() : note->second, c.want) << c.note;
  }
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

TEST(CslRender, DatesSeasonsOpenRangesAndEmptyCites) {
  const std::string month_year = "<date variable=\"issued\"><date-part name=\"month\" suffix=\" \"/><date-part name=\"year\"/></date>";
  struct Case {
    std::vector<DateParts> parts;
    std::string_view want;
  } cases[] = {
      {{{1999, 22, 0}, {1999, 21, 0}}, "Summer\u2013Spring 1999"},  // months 21 to 24 are seasons too
      {{{1965, 17, 1}}, "Spring 1965"},
      {{{1965, 60, 1}}, "1965"},  // no month at all
      {{{1987, 0, 0}, {0, 0, 0}}, "1987\u2013"},  // an open range
  };
  for (const Case& c : cases) {
    Item it;
    it.id = "x";
    it.type = "book";
    it.dates["issued"] = Date{.parts = c.parts};
    EXPECT_EQ(cite_with(month_year, it), c.want);
  }
  Item bare;
  bare.id = "x";
  bare.type = "book";
  EXPECT_EQ(cite_with(month_year, bare), "[CSL STYLE ERROR: reference with no printed form.]");
}

// Works sort by the parts of the date that the key's date shows, the rest by the next key.
TEST(CslRender, DateSortKeysHoldTheShownParts) {
  auto st = style("<macro name=\"ym\"><date variable=\"issued\"><date-part name=\"year\"/><date-part name=\"month\"/></date></macro>"
                  "<citation><sort><key macro=\"ym\"/><key variable=\"title\"/></sort>"
                  "<layout delimiter=\", \"><text variable=\"title\"/></layout></citation>");
  Request req;
  req.style = st;
  for (auto [title, day] : {std::pair{"B", 13}, std::pair{"A", 14}}) {
    Item it;
    it.id = title;
    it.type = "book";
    it.variables["title"] = title;
    it.dates["issued"] = Date{.parts = {{-100, 7, day}}};
    req.items.push_back(it);
  }
  req.citations = {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->citations[0].html, "A, B");
}

}  // namespace
