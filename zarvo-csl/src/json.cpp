// CSL-JSON reading for the developer tool and the tests.

#include "zarvo/csl/json.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace zarvo::csl {
namespace {

using nlohmann::json;

constexpr int kMaxJsonDepth = 64;

std::string as_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) {
    std::string s = v.dump();
    return s;
  }
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return {};
}

int as_int(const json& v) {
  if (v.is_number_integer()) return static_cast<int>(v.get<long long>());
  if (v.is_number()) return static_cast<int>(v.get<double>());
  if (v.is_string()) {
    try {
      return std::stoi(v.get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

Date date_from(const json& v) {
  Date d;
  if (v.is_string()) {
    d.literal = v.get<std::string>();
    return d;
  }
  if (!v.is_object()) return d;
  if (auto it = v.find("date-parts"); it != v.end() && it->is_array()) {
    for (const json& p : *it) {
      if (!p.is_array() || p.empty()) continue;
      DateParts dp;
      dp.year = as_int(p[0]);
      if (p.size() > 1) dp.month = as_int(p[1]);
      if (p.size() > 2) dp.day = as_int(p[2]);
      d.parts.push_back(dp);
    }
  }
  if (auto it = v.find("season"); it != v.end()) {
    d.season = as_int(*it);
    if (!d.season && it->is_string()) {
      std::string s = it->get<std::string>();
      d.literal = d.literal.empty() ? "" : d.literal;
    }
  }
  if (auto it = v.find("circa"); it != v.end()) d.circa = it->is_boolean() ? it->get<bool>() : !as_text(*it).empty();
  if (auto it = v.find("literal"); it != v.end()) d.literal = as_text(*it);
  if (d.parts.empty() && d.literal.empty())
    if (auto it = v.find("raw"); it != v.end()) {
      // A raw date: read a leading year, month and day ("2001-03-04", "2001").
      std::string raw = as_text(*it);
      DateParts dp;
      if (std::sscanf(raw.c_str(), "%d-%d-%d", &dp.year, &dp.month, &dp.day) >= 1 && dp.year) d.parts.push_back(dp);
      else d.literal = raw;
    }
  return d;
}

Name name_from(const json& v) {
  Name n;
  if (!v.is_object()) return n;
  auto get = [&](const char* k) {
    auto it = v.find(k);
    return it == v.end() ? std::string() : as_text(*it);
  };
  n.family = get("family");
  n.given = get("given");
  n.non_dropping_particle = get("non-dropping-particle");
  n.dropping_particle = get("dropping-particle");
  n.suffix = get("suffix");
  n.literal = get("literal");
  if (auto it = v.find("comma-suffix"); it != v.end()) n.comma_suffix = it->is_boolean() ? it->get<bool>() : as_int(*it);
  if (auto it = v.find("static-ordering"); it != v.end()) n.static_ordering = it->is_boolean() ? it->get<bool>() : as_int(*it);
  if (n.literal.empty() && n.given.empty() && !n.family.empty() && v.find("isInstitution") != v.end()) {
    n.literal = n.family;
    n.family.clear();
  }
  return n;
}

const std::unordered_map<std::string_view, bool> kDateVars = {
    {"accessed", true}, {"available-date", true}, {"event-date", true}, {"issued", true},
    {"original-date", true}, {"submitted", true}};

const std::unordered_map<std::string_view, bool> kNameVars = {
    {"author", true}, {"chair", true}, {"collection-editor", true}, {"compiler", true},
    {"composer", true}, {"container-author", true}, {"contributor", true}, {"curator", true},
    {"director", true}, {"editor", true}, {"editorial-director", true}, {"executive-producer", true},
    {"guest", true}, {"host", true}, {"illustrator", true}, {"interviewer", true}, {"narrator", true},
    {"organizer", true}, {"original-author", true}, {"performer", true}, {"producer", true},
    {"recipient", true}, {"reviewed-author", true}, {"script-writer", true}, {"series-creator", true},
    {"translator", true}, {"editortranslator", true}};

std::expected<json, std::string> parse(std::string_view text) {
  if (text.size() > (64u << 20)) return std::unexpected(std::string("the JSON file is too large"));
  int depth = 0;
  bool too_deep = false;
  json::parser_callback_t cb = [&](int d, json::parse_event_t ev, json&) {
    if (ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) {
      if (d > kMaxJsonDepth) too_deep = true;
    }
    depth = d;
    return !too_deep;
  };
  json j = json::parse(text, cb, false);
  if (too_deep) return std::unexpected(std::string("the JSON nests too deep"));
  if (j.is_discarded()) return std::unexpected(std::string("invalid JSON"));
  return j;
}

}  // namespace

std::expected<std::vector<Item>, std::string> items_from_json(std::string_view text) {
  auto j = parse(text);
  if (!j) return std::unexpected(j.error());
  if (!j->is_array()) return std::unexpected(std::string("the items are not an array"));
  std::vector<Item> items;
  for (const json& o : *j) {
    if (!o.is_object()) return std::unexpected(std::string("an item is not an object"));
    Item item;
    for (const auto& [k, v] : o.items()) {
      if (k == "id") item.id = as_text(v);
      else if (k == "type") item.type = as_text(v);
      else if (kDateVars.count(k)) item.dates[k] = date_from(v);
      else if (kNameVars.count(k) && v.is_array()) {
        auto& list = item.names[k];
        for (const json& n : v) list.push_back(name_from(n));
      } else if (v.is_string() || v.is_number()) {
        item.variables[k] = as_text(v);
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::expected<std::vector<Citation>, std::string> citations_from_json(std::string_view text,
                                                                      const std::vector<Item>& items) {
  auto j = parse(text);
  if (!j) return std::unexpected(j.error());
  if (!j->is_array()) return std::unexpected(std::string("the citations are not an array"));
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].id, i);
  auto cite_item = [&](const json& o) -> std::expected<CitationItem, std::string> {
    if (!o.is_object()) return std::unexpected(std::string("a citation item is not an object"));
    CitationItem ci;
    std::string id = o.contains("id") ? as_text(o["id"]) : "";
    auto it = index.find(id);
    if (it == index.end()) return std::unexpected("no item has the id `" + id + "`");
    ci.item = it->second;
    if (o.contains("locator")) ci.locator = as_text(o["locator"]);
    if (o.contains("label")) ci.label = as_text(o["label"]);
    if (o.contains("prefix")) ci.prefix = as_text(o["prefix"]);
    if (o.contains("suffix")) ci.suffix = as_text(o["suffix"]);
    auto flag = [&](const char* k) { return o.contains(k) && (o[k].is_boolean() ? o[k].get<bool>() : as_int(o[k]) != 0); };
    ci.suppress_author = flag("suppress-author");
    if (flag("author-only")) ci.purpose = Purpose::AuthorOnly;
    return ci;
  };
  std::vector<Citation> out;
  for (const json& c : *j) {
    Citation cit;
    const json* list = nullptr;
    if (c.is_array() && !c.empty() && c[0].is_object() && c[0].contains("citationItems")) {
      list = &c[0]["citationItems"];
      if (c[0].contains("properties") && c[0]["properties"].contains("noteIndex"))
        cit.note = as_int(c[0]["properties"]["noteIndex"]);
    } else if (c.is_array()) {
      list = &c;
    } else if (c.is_object()) {
      if (c.contains("items")) list = &c["items"];
      else if (c.contains("citationItems")) list = &c["citationItems"];
      if (c.contains("note")) cit.note = as_int(c["note"]);
    }
    if (!list || !list->is_array()) return std::unexpected(std::string("a citation has no items"));
    for (const json& o : *list) {
      auto ci = cite_item(o);
      if (!ci) return std::unexpected(ci.error());
      cit.items.push_back(*ci);
    }
    out.push_back(std::move(cit));
  }
  return out;
}

std::expected<std::string, std::string> render_json(std::string_view style_xml, std::string_view items_json,
                                                    const std::string* citations_json, bool bibliography) {
  auto style = parse_style(style_xml);
  if (!style) return std::unexpected(style.error());
  auto items = items_from_json(items_json);
  if (!items) return std::unexpected(items.error());
  Request req;
  req.style = *style;
  req.items = std::move(*items);
  if (citations_json) {
    auto cits = citations_from_json(*citations_json, req.items);
    if (!cits) return std::unexpected(cits.error());
    req.citations = std::move(*cits);
  } else {
    Citation all;
    for (std::size_t i = 0; i < req.items.size(); ++i) {
      CitationItem ci;
      ci.item = i;
      all.items.push_back(std::move(ci));
    }
    req.citations.push_back(std::move(all));
    req.all_items = true;
  }
  auto out = render(req);
  if (!out) return std::unexpected(out.error());
  if (bibliography) {
    if (!out->bibliography) return std::unexpected(std::string("the style has no bibliography"));
    return bibliography_html(*out->bibliography);
  }
  std::string text;
  for (std::size_t i = 0; i < out->citations.size(); ++i) {
    if (i) text += "\n";
    text += out->citations[i].html;
  }
  return text;
}

}  // namespace zarvo::csl
