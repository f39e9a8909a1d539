// The bibliography's subsequent-author-substitute: which names count as repeated, rule by rule.

#include <gtest/gtest.h>

#include <string>

#include "rules_support.h"

namespace {

using namespace csl_rules;

std::string substituting(std::string_view rule) {
  return "<citation><layout><text variable=\"title\"/></layout></citation>"
         "<bibliography subsequent-author-substitute=\"---\" subsequent-author-substitute-rule=\"" +
         std::string(rule) +
         "\"><layout><group delimiter=\". \"><names variable=\"author\"><name form=\"short\" et-al-min=\"3\" "
         "et-al-use-first=\"1\"/><substitute><text variable=\"title\"/></substitute></names>"
         "<text variable=\"title\"/></group></layout></bibliography>";
}

// Three authors shown as "Doe et al.": the second work repeats them all, the third only the two
// first; a literal name is the same name as a family name alone.
const char* kLists = R"([
  {"id": "1", "type": "book", "title": "T1", "author": [{"family": "Doe", "given": "J"}, {"family": "Roe", "given": "R"}, {"family": "Poe", "given": "P"}]},
  {"id": "2", "type": "book", "title": "T2", "author": [{"family": "Doe", "given": "J"}, {"family": "Roe", "given": "R"}, {"family": "Poe", "given": "P"}]},
  {"id": "3", "type": "book", "title": "T3", "author": [{"family": "Doe", "given": "J"}, {"family": "Roe", "given": "R"}, {"family": "Zoe", "given": "Z"}]},
  {"id": "4", "type": "book", "title": "T4", "author": [{"family": "Zoo"}]},
  {"id": "5", "type": "book", "title": "T5", "author": [{"literal": "Zoo"}]}])";

TEST(CslRepeatedAuthors, WhatRepeats) {
  const Case cases[] = {
      {"complete-all: a list cut short repeats only when the whole list does", "complete-all", kLists, true, nullptr},
      {"complete-each: each shown name of a whole repeat", "complete-each", kLists, true, nullptr},
      {"partial-each: the shown names up to the first that differs", "partial-each", kLists, true, nullptr},
  };
  const char* wants[][5] = {
      {"Doe et al. T1", "---. T2", "Doe et al. T3", "Zoo. T4", "---. T5"},
      {"Doe et al. T1", "--- et al. T2", "Doe et al. T3", "Zoo. T4", "---. T5"},
      {"Doe et al. T1", "--- et al. T2", "--- et al. T3", "Zoo. T4", "---. T5"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Case c = cases[i];
    const std::string style = substituting(c.style);
    c.style = style.c_str();
    run(c, entries({wants[i][0], wants[i][1], wants[i][2], wants[i][3], wants[i][4]}));
  }
}

// Names standing in for the author through a substitute keep their label beside the substitute
// for them; the author's own names, and names under an empty substitute, go with their label.
TEST(CslRepeatedAuthors, ASubstitutesLabelStays) {
  auto style = [](std::string_view substitute, std::string_view variable = "author") {
    return "<citation><layout><text variable=\"title\"/></layout></citation><bibliography "
           "subsequent-author-substitute=\"" + std::string(substitute) +
           "\"><layout><group delimiter=\", \"><names variable=\"" + std::string(variable) +
           "\"><name name-as-sort-order=\"all\"/><label form=\"short\" prefix=\" (\" suffix=\")\"/><substitute>"
           "<names variable=\"editor\"/></substitute></names><text variable=\"title\"/></group></layout>"
           "</bibliography>";
  };
  const std::string works = R"([
      {"id": "1", "type": "book", "title": "Alpha", "editor": [{"family": "Roe", "given": "Ann"}]},
      {"id": "2", "type": "book", "title": "Beta", "editor": [{"family": "Roe", "given": "Ann"}]},
      {"id": "3", "type": "book", "title": "Gamma", "author": [{"family": "Roe", "given": "Ann"}]}])";
  run_rows({
      {"an editor's works", style("———"), works,
       entries({"Roe, Ann (ed.), Alpha", "——— (ed.), Beta", "———, Gamma"}).c_str(), "",
       nullptr, true},
      {"an empty substitute", style(""), works, entries({"Roe, Ann (ed.), Alpha", "Beta", "Gamma"}).c_str(), "",
       nullptr, true},
      {"the names element's own names", style("\u2014\u2014\u2014", "editor"), works,
       entries({"Roe, Ann (ed.), Alpha", "\u2014\u2014\u2014, Beta", "Gamma"}).c_str(), "", nullptr, true},
  });
}

}  // namespace
