// Telling works apart and collapsing their cites, rule by rule: the order of the methods, what the
// given-name rules may show, where a year suffix goes, what the bibliography shows of it all, and
// ranges of year suffixes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

// An author-year cite: the names with `name_attrs`, the year, and `extra` after them.
std::string cite_style(std::string_view citation_attrs, std::string_view name_attrs = "form=\"short\"",
                       std::string_view extra = "") {
  return "<citation " + std::string(citation_attrs) + "><layout prefix=\"(\" suffix=\")\" delimiter=\"; \">" +
         "<group delimiter=\" \"><names variable=\"author\"><name " + std::string(name_attrs) + "/></names>" +
         "<date variable=\"issued\"><date-part name=\"year\"/></date>" + std::string(extra) + "</group></layout></citation>";
}

// A work of 2000 by the given authors ("Family" or "Family/Given").
std::string work(std::string_view id, std::initializer_list<std::string_view> authors, std::string_view more = "") {
  std::string s = R"({"id": ")" + std::string(id) + R"(", "type": "book", "issued": {"date-parts": [[2000]]}, "author": [)";
  bool first = true;
  for (std::string_view a : authors) {
    std::size_t slash = a.find('/');
    s += std::string(first ? "" : ", ") + R"({"family": ")" + std::string(a.substr(0, slash)) + '"';
    if (slash != std::string_view::npos) s += R"(, "given": ")" + std::string(a.substr(slash + 1)) + '"';
    s += '}';
    first = false;
  }
  return s + "]" + std::string(more) + "}";
}

std::string list(std::initializer_list<std::string> works) {
  std::string s = "[";
  for (const std::string& w : works) s += (s.size() > 1 ? ", " : "") + w;
  return s + "]";
}

// Fuller given names come before more names; a rule that shows initials only shows nothing where
// the style does not initialize given names.
TEST(CslTellingApart, GivenNamesFirstAndOnlyWhereTheRuleAllows) {
  const std::string simpsons = list({work("h", {"Simpson/Homer"}), work("b", {"Simpson/Bart"})});
  const std::string teams = list({work("a", {"Doe/John", "Roe/R", "Poe/P"}), work("b", {"Doe/Jane", "Roe/R", "Poe/P"}),
                                  work("c", {"Doe/Jane", "Moe/M", "Poe/P"})});
  const std::string et_al = "form=\"short\" et-al-min=\"3\" et-al-use-first=\"1\"";
  const std::string both = "disambiguate-add-names=\"true\" disambiguate-add-givenname=\"true\"";
  const std::string initials_only = "disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"all-names-with-initials\"";
  run_rows({
      {"the given name that tells the cites apart, no name added", cite_style(both, et_al),
       list({work("a", {"Doe/John", "Roe/R", "Poe/P"}), work("b", {"Doe/Jane", "Moe/R", "Poe/P"})}),
       "(John Doe et al. 2000; Jane Doe et al. 2000)"},
      {"names added where the given names leave cites alike", cite_style(both, et_al), teams,
       "(John Doe et al. 2000; Jane Doe, Roe, et al. 2000; Jane Doe, Moe, et al. 2000)"},
      {"the same order for all names", cite_style(both + " givenname-disambiguation-rule=\"all-names\"", et_al), teams,
       "(John Doe et al. 2000; Jane Doe, Roe, et al. 2000; Jane Doe, Moe, et al. 2000)"},
      {"initials only, with initials to show", cite_style(initials_only, "form=\"short\" initialize-with=\". \""),
       simpsons, "(H. Simpson 2000; B. Simpson 2000)"},
      {"initials only, without initialize-with", cite_style(initials_only), simpsons, "(Simpson 2000; Simpson 2000)"},
      {"initials only, initialize false",
       cite_style(initials_only, "form=\"short\" initialize-with=\". \" initialize=\"false\""), simpsons,
       "(Simpson 2000; Simpson 2000)"},
      {"initials only for the first name",
       cite_style("disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"primary-name-with-initials\"",
                  "form=\"short\""),
       simpsons, "(Simpson 2000; Simpson 2000)"},
  });
}

// The year suffix follows the first year a date shows unless a text element places it; a
// condition that only tests it places nothing. Letters go on past "z", and range on.
TEST(CslTellingApart, YearSuffixes) {
  const std::string two = list({work("a", {"Doe"}), work("b", {"Doe"})});
  const std::string ys = "disambiguate-add-year-suffix=\"true\"";
  std::string many = "[";
  for (int k = 0; k < 28; ++k) {
    char t[3] = {static_cast<char>('A' + k / 26), static_cast<char>('A' + k % 26), 0};
    many += std::string(k ? ", " : "") + work("w" + std::to_string(k), {"Roe"}, std::string(R"(, "title": ")") + t + '"');
  }
  many += "]";
  const std::string by_title = "<bibliography><sort><key variable=\"title\"/></sort><layout><text variable=\"title\"/>"
                               "</layout></bibliography>";
  const char* x_to_ab = R"([{"note": 0, "items": [{"id": "w0"}, {"id": "w1"}, {"id": "w2"}, {"id": "w3"}, {"id": "w4"},
      {"id": "w5"}, {"id": "w6"}, {"id": "w7"}, {"id": "w8"}, {"id": "w9"}, {"id": "w10"}, {"id": "w11"}, {"id": "w12"},
      {"id": "w13"}, {"id": "w14"}, {"id": "w15"}, {"id": "w16"}, {"id": "w17"}, {"id": "w18"}, {"id": "w19"},
      {"id": "w20"}, {"id": "w21"}, {"id": "w22"}]}, {"note": 0, "items": [{"id": "w23"}, {"id": "w24"}, {"id": "w25"},
      {"id": "w26"}, {"id": "w27"}]}, {"note": 0, "items": [{"id": "w25"}, {"id": "w26"}]}])";
  run_rows({
      {"a condition on the suffix does not place it",
       cite_style(ys, "form=\"short\"", "<choose><if variable=\"year-suffix\"><text value=\"!\"/></if></choose>"), two,
       "(Doe 2000a !; Doe 2000b !)"},
      {"the suffix after the first year shown, not the first date",
       "<citation " + ys + "><layout delimiter=\"; \"><group delimiter=\" \"><names variable=\"author\"><name "
       "form=\"short\"/></names><date variable=\"issued\"><date-part name=\"month\"/></date><date variable=\"issued\" "
       "prefix=\"(\" suffix=\")\"><date-part name=\"year\"/></date></group></layout></citation>",
       R"([{"id": "a", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000, 5]]}},
           {"id": "b", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000, 5]]}}])",
       "Doe May (2000a); Doe May (2000b)"},
      {"letters past z, ranged across it", cite_style(ys + " collapse=\"year-suffix-ranged\"") + by_title, many,
       "(Roe 2000a–w)\n(Roe 2000x–ab)\n(Roe 2000z; aa)", "", x_to_ab},
  });
  // Later cites cut to "Doe et al.": works whose later cites read alike take suffixes, on every
  // cite, once one of them is cited again; cited once each, they read apart and take none.
  const std::string et_al_later =
      cite_style(ys + " et-al-min=\"4\" et-al-use-first=\"1\" et-al-subsequent-min=\"3\" et-al-subsequent-use-first=\"1\"");
  const std::string three = list({work("a", {"Doe", "Roe", "Poe"}), work("b", {"Doe", "Smith", "Jones"})});
  run_rows({
      {"later cites alike", et_al_later, three,
       "(Doe, Roe, Poe 2000a)\n(Doe, Smith, Jones 2000b)\n(Doe et al. 2000a)\n(Doe et al. 2000b)", "",
       R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]},
           {"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]}])"},
      {"one later cite is ambiguous too", et_al_later, three,
       "(Doe, Roe, Poe 2000a)\n(Doe, Smith, Jones 2000b)\n(Doe et al. 2000a)", "",
       R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]}, {"note": 0, "items": [{"id": "a"}]}])"},
      {"no later cite", et_al_later, three, "(Doe, Roe, Poe 2000)\n(Doe, Smith, Jones 2000)", "",
       R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]}])"},
  });
}

// What set the cites apart shows in their entries too, where the entries would not show it
// themselves; entries of works whose cites never were alike stay as the bibliography has them.
TEST(CslTellingApart, EntriesShowWhatSetTheirCitesApart) {
  const std::string bib_names = "<bibliography et-al-min=\"3\" et-al-use-first=\"1\"><layout><names variable=\"author\">"
                                "<name initialize-with=\". \"/></names></layout></bibliography>";
  const std::string et_al = "form=\"short\" et-al-min=\"3\" et-al-use-first=\"1\"";
  const std::string teams = list({work("a", {"Doe/A", "Roe/B", "Poe/C"}), work("b", {"Doe/A", "Moe/B", "Poe/C"}),
                                  work("c", {"Zoe/A", "Moe/B", "Poe/C"})});
  const std::string does = list({work("ja", {"Doe/Jane"}), work("jo", {"Doe/John"})});
  const std::string bib_initials = "<bibliography><layout><names variable=\"author\"><name initialize-with=\". \"/>"
                                   "</names></layout></bibliography>";
  run_rows({
      {"the names added", cite_style("disambiguate-add-names=\"true\"", et_al) + bib_names, teams,
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">A. Doe, B. Roe, et al.</div>\n"
       "  <div class=\"csl-entry\">A. Doe, B. Moe, et al.</div>\n  <div class=\"csl-entry\">A. Zoe et al.</div>\n</div>",
       "", nullptr, true},
      {"no names added: the bibliography's own count", cite_style("", et_al) + bib_names, teams,
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">A. Doe et al.</div>\n"
       "  <div class=\"csl-entry\">A. Doe et al.</div>\n  <div class=\"csl-entry\">A. Zoe et al.</div>\n</div>",
       "", nullptr, true},
      {"the whole given names", cite_style("disambiguate-add-givenname=\"true\"", "initialize-with=\". \"") + bib_initials,
       does, "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">Jane Doe</div>\n  <div class=\"csl-entry\">John Doe</div>\n</div>",
       "", nullptr, true},
      {"cites not alike: initials as the bibliography has them",
       cite_style("disambiguate-add-givenname=\"true\"", "initialize-with=\". \"") + bib_initials,
       list({work("ja", {"Doe/Jane"}), work("ro", {"Roe/John"})}),
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">J. Doe</div>\n  <div class=\"csl-entry\">J. Roe</div>\n</div>",
       "", nullptr, true},
  });
}

}  // namespace
