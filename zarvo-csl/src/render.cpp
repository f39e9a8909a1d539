// The citation processor's request: cites sorted and given their positions, told apart
// (disambiguated), grouped and collapsed, each rendered through its layout into an output tree
// that becomes the caller's `Child` tree and HTML; the bibliography sorted and rendered likewise.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "model.h"
#include "zarvo/utils/work_account.h"

#include "disambiguation.h"
#include "layout.h"
#include "output.h"
#include "punctuation.h"
#include "sorting.h"

namespace zarvo::csl {

using namespace detail;

namespace {

// The error of a request that had to stop.
std::unexpected<std::string> stopped_error(const Budget& budget) {
  return std::unexpected(std::string(budget.stopped == Budget::Stop::Memory ? kRenderOutOfMemory : kRenderTookTooLong));
}

}  // namespace

std::string bibliography_html(const RenderedBibliography& bib) {
  std::string out = "<div class=\"csl-bib-body\">\n";
  for (const BibliographyEntry& e : bib.entries) out += "  " + e.html + "\n";
  out += "</div>";
  return out;
}

std::expected<Output, std::string> render(const Request& request) {
  if (!request.style) return std::unexpected(std::string("no style given"));
  const Style& style = *request.style;
  Budget budget;
  budget.deadline = request.deadline;
  std::size_t works = request.items.size() + 1;
  for (const Citation& c : request.citations) works += c.items.size();
  budget.left = kMaxStepsPerCite * 4 * static_cast<long>(std::min<std::size_t>(works, 1u << 20));
  struct Scope {
    Budget* saved;
    explicit Scope(Budget* b) : saved(g_budget) { g_budget = b; }
    ~Scope() { g_budget = saved; }
  } scope(&budget);
  Locales loc = locales_for(style, request.locale);
  Output output;

  // Citation numbers follow first citation; uncited items come after when all are listed.
  std::vector<int> number(request.items.size(), 0);
  int next = 0;
  for (const Citation& c : request.citations)
    for (const CitationItem& ci : c.items) {
      if (ci.item >= request.items.size())
        return std::unexpected("citation item " + std::to_string(ci.item) + " names no item");
      if (!number[ci.item]) number[ci.item] = ++next;
    }
  if (request.all_items)
    for (int& n : number)
      if (!n) n = ++next;

  // The bibliography's order: its sort keys, else first citation. Unless the keys sort by
  // citation number themselves, the numbers then follow the sorted order.
  std::vector<std::size_t> bib_order;
  for (std::size_t i = 0; i < request.items.size(); ++i)
    if (number[i]) bib_order.push_back(i);
  std::sort(bib_order.begin(), bib_order.end(), [&](std::size_t a, std::size_t b) { return number[a] < number[b]; });
  if (style.bibliography) {
    Sorter sorter(style, style.bibliography, loc);
    if (sorter.active()) {
      std::vector<SortKeys> keys(request.items.size());
      for (std::size_t i : bib_order) {
        if (budget.must_stop()) return stopped_error(budget);
        Cite cite;
        cite.item = &request.items[i];
        cite.citation_number = number[i];
        keys[i] = sorter.keys(cite);
      }
      try {
        std::stable_sort(bib_order.begin(), bib_order.end(),
                         [&](std::size_t a, std::size_t b) { return sorter.less(keys[a], keys[b]); });
      } catch (const SortStopped&) {
        return stopped_error(budget);
      }
      if (!sorter.sorts_by_number()) {
        int k = 0;
        for (std::size_t i : bib_order) number[i] = ++k;
      }
    }
  }

  // Works whose cites read the same are told apart.
  TellingApart told = tell_apart(request, style, loc, number, bib_order, budget);
  const std::vector<std::string>& year_suffix = told.year_suffix;
  const std::vector<char>& disambiguate = told.disambiguate;
  const std::vector<int>& add_names = told.add_names;
  const std::vector<std::unordered_map<std::string, int>>& given_levels = told.given_levels;
  const bool implicit_suffix = told.implicit_suffix;

  // Positions: first, subsequent, ibid (same work as the cite just before), ibid-with-locator.
  std::vector<int> last_note(request.items.size(), -1);
  std::vector<bool> seen(request.items.size(), false);
  std::vector<int> first_note(request.items.size(), 0);
  long near_note_distance = to_long(style.citation->get("near-note-distance", "5"));
  // In a note style, citations in the text and those in notes are read apart: "ibid." refers to
  // the cite before it in the same place. Index 0 follows the text, 1 the notes.
  struct Previous {
    const CitationItem* cite = nullptr;
    std::size_t citation_size = 0;
  } previous[2];

  for (const Citation& c : request.citations) {
    // A citation may be long to render (long names, long texts): the clock is read before each.
    if (budget.must_stop()) return stopped_error(budget);
    const Style& cstyle = c.style ? *c.style : style;
    bool own_locale = c.style || (!c.locale.empty() && c.locale != request.locale);
    Locales cloc = own_locale ? locales_for(cstyle, c.locale.empty() ? request.locale : c.locale) : loc;
    const XNode* layout = cstyle.citation->child("layout");
    Previous& before = previous[cstyle.cls == StyleClass::Note && c.note > 0 ? 1 : 0];
    const CitationItem*& prev = before.cite;
    std::size_t& prev_citation_size = before.citation_size;
    std::vector<Out> cites;
    std::vector<int> cite_numbers;
    std::string_view collapse = cstyle.citation->get("collapse");
    // Cites of the same names gather for collapsing, or by themselves when the style names a
    // cite-group delimiter.
    bool grouping_only = !collapse.starts_with("year") && cstyle.citation->attr("cite-group-delimiter");
    bool collapse_years = collapse.starts_with("year") || grouping_only;
    std::vector<std::string> author_keys;
    std::vector<std::string> bare_keys;
    std::vector<std::string> suffixes;
    std::vector<Out> short_forms;
    std::vector<bool> can_follow, has_locator, punct_prefix;
    std::vector<std::string> locators(c.items.size());
    std::vector<std::size_t> order(c.items.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    Sorter csort(cstyle, cstyle.citation, cloc);
    if (csort.active() && order.size() > 1) {
      std::vector<SortKeys> keys;
      for (const CitationItem& ci : c.items) {
        if (budget.must_stop()) return stopped_error(budget);
        Cite cite;
        cite.item = &request.items[ci.item];
        cite.ci = &ci;
        cite.citation_number = number[ci.item];
        keys.push_back(csort.keys(cite));
      }
      try {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return csort.less(keys[a], keys[b]); });
      } catch (const SortStopped&) {
        return stopped_error(budget);
      }
    }
    std::size_t done_in_citation = 0;
    bool bare_forms = false;  // a form other than the normal one: no layout affixes around it
    for (std::size_t k : order) {
      const CitationItem& ci = c.items[k];
      Cite cite;
      cite.item = &request.items[ci.item];
      cite.ci = &ci;
      cite.index = k;
      cite.citation_number = number[ci.item];
      cite.year_suffix = year_suffix[ci.item];
      cite.disambiguate = disambiguate[ci.item];
      cite.add_names = add_names[ci.item];
      cite.given_levels = &given_levels[ci.item];
      cite.implicit_year_suffix = implicit_suffix && !cite.year_suffix.empty();
      if (!seen[ci.item]) {
        cite.position = "first";
      } else if (prev && prev->item == ci.item && (done_in_citation > 0 || prev_citation_size == 1)) {
        auto label = [](const CitationItem& x) { return x.label.empty() ? std::string_view("page") : std::string_view(x.label); };
        bool same_loc = prev->locator == ci.locator && label(*prev) == label(ci);
        cite.position = !ci.locator ? (prev->locator ? "subsequent" : "ibid") : same_loc ? "ibid" : "ibid-with-locator";
      } else {
        cite.position = "subsequent";
      }
      // Only notes count here: a cite in the running text is near no note, and an in-text style
      // places no cite in a note.
      const bool note_style = cstyle.cls == StyleClass::Note;
      const bool in_note = note_style && c.note > 0;
      cite.near_note = in_note && last_note[ci.item] > 0 && c.note - last_note[ci.item] <= near_note_distance;
      if (note_style) cite.first_note = first_note[ci.item];
      if (in_note) {
        if (!first_note[ci.item]) first_note[ci.item] = c.note;
        last_note[ci.item] = c.note;
      }
      ++done_in_citation;
      seen[ci.item] = true;
      prev = &ci;
      locators[k] = ci.locator.value_or("");
      if (ci.hidden) continue;
      const XNode* section = cstyle.citation;
      Capture capture;
      Out body;
      std::string author_key;
      std::string bare_key;  // the cite without names and year suffix, for year-suffix collapsing
      Out without_author;
      switch (ci.purpose) {
        case Purpose::None: {
          body = render_layout(cstyle, section, cloc, cite, ci.suppress_author, &capture);
          if (!collapse_years || ci.suppress_author) break;
          // Cites that show no names gather too, as cites of the same (no) names.
          author_key = plain(capture.author) + '\x1e';
          without_author = render_layout(cstyle, section, cloc, cite, true);
          if (collapse.starts_with("year-suffix") && !cite.year_suffix.empty() && !author_key.empty()) {
            Cite bare_cite = cite;
            bare_cite.year_suffix.clear();
            bare_cite.implicit_year_suffix = false;
            bare_key = plain(render_layout(cstyle, section, cloc, bare_cite, true)) + '\x1f' + ci.suffix;
          }
          break;
        }
        case Purpose::Full: {
          // The work as its reference reads, in the layout's affixes, without the number or
          // label that the reference list sets in a column of its own.
          const XNode* bib = cstyle.bibliography ? cstyle.bibliography : section;
          const XNode& bib_layout = *bib->child("layout");
          Renderer fr{cstyle, cloc, cite, base_options(cstyle, bib)};
          fr.case_lang = item_case_language(*cite.item, cloc);
          std::vector<Out> parts;
          fr.render_parts(bib_layout, parts);
          if (bib->attr("second-field-align") && parts.size() > 1) parts.erase(parts.begin());
          body = fr.decorate(Renderer::join(std::move(parts), bib_layout.get("delimiter")), bib_layout, false);
          break;
        }
        case Purpose::Prose:
          if (cstyle.cls == StyleClass::Note) {
            // A note's text already begins with its authors: in the running text it reads whole.
            body = render_layout(cstyle, section, cloc, cite, false);
            break;
          }
          [[fallthrough]];
        case Purpose::AuthorOnly: {
          // The names the cite shows (those of the reference, shortened, when the cite shows
          // none); in the running text the rest of the cite follows in the layout's affixes
          // ("Doe (2000)", "Doe [1]").
          Out rest = render_layout(cstyle, section, cloc, cite, true, &capture);
          Out author = std::move(capture.author);
          if (empty(author) && cstyle.bibliography) {
            Capture names;
            names.short_names = true;
            (void)render_layout(cstyle, cstyle.bibliography, cloc, cite, false, &names);
            author = std::move(names.author);
          }
          if (ci.purpose == Purpose::AuthorOnly) {
            body = std::move(author);
            break;
          }
          Renderer lr{cstyle, cloc, cite, {}};
          if (!empty(rest)) rest = lr.decorate(std::move(rest), *layout, false);
          if (!empty(author)) body.kids.push_back(std::move(author));
          if (!empty(rest)) {
            if (!body.kids.empty()) body.kids.push_back(leaf(" "));
            body.kids.push_back(std::move(rest));
          }
          break;
        }
        case Purpose::YearOnly: {
          // The year as the cite shows it, else as the reference shows it, else the bare year.
          (void)render_layout(cstyle, section, cloc, cite, true, &capture);
          if (empty(capture.date) && cstyle.bibliography)
            (void)render_layout(cstyle, cstyle.bibliography, cloc, cite, true, &capture);
          if (!empty(capture.date)) {
            body = std::move(capture.date);
          } else if (auto d = cite.item->dates.find("issued");
                     d != cite.item->dates.end() && !d->second.parts.empty() && d->second.parts[0].year) {
            XNode year;
            year.name = "date";
            year.attrs.emplace_back("variable", "issued");
            XNode part;
            part.name = "date-part";
            part.attrs.emplace_back("name", "year");
            year.children.push_back(std::move(part));
            Renderer yr{cstyle, cloc, cite, {}};
            body = yr.render(year);
          } else {
            body = leaf(cloc.text("no date", "short"));
            break;
          }
          // A style that prints the suffix itself does so beside the date, not in it.
          if (!cite.implicit_year_suffix && !cite.year_suffix.empty()) as_node(body).kids.push_back(leaf(cite.year_suffix));
          break;
        }
      }
      if (ci.purpose != Purpose::None) bare_forms = true;
      // A cite that comes out empty would leave no trace: the reader is told so.
      if (empty(body) && ci.purpose == Purpose::None && !ci.suppress_author)
        body = leaf("[CSL STYLE ERROR: reference with no printed form.]");
      if (empty(body)) continue;
      // In a note, a cite that opens with a term ("ibid.") starts a sentence when it opens the
      // note or follows a prefix that ends one.
      if (cstyle.cls == StyleClass::Note && ci.purpose == Purpose::None) {
        std::string_view pre = ci.prefix;
        while (!pre.empty() && pre.back() == ' ') pre.remove_suffix(1);
        bool spaced = pre.find(' ') != std::string_view::npos;
        // The sentence may end inside closing quotes: 'He said "Please work."'.
        for (bool more = true; more;) {
          more = false;
          for (std::string_view q : {"\"", "'", "\u201d", "\u2019", "\u00bb"})
            if (pre.ends_with(q)) pre.remove_suffix(q.size()), more = true;
        }
        bool starts = pre.empty() ? cites.empty() : (pre.ends_with('.') || pre.ends_with('?') || pre.ends_with('!')) && spaced;
        Out* first = nullptr;
        for_leaves(body, [&](Out& l) {
          if (!first && !l.text.empty()) first = &l;
        });
        if (starts && first && first->term) first->text = cap_first(first->text);
      }
      punct_prefix.push_back(!ci.prefix.empty() && std::strchr(",.;:", ci.prefix.front()));
      Out one;
      if (!ci.prefix.empty()) one.kids.push_back(as_typed(ci.prefix));
      one.kids.push_back(std::move(body));
      if (!ci.suffix.empty()) one.kids.push_back(as_typed(ci.suffix));
      one.entry = k;
      // A cite without a short form can head a gathering; following one, its names repeated and
      // nothing else left of it, it shows nothing. A suffix of its own keeps it in its place.
      bool follows = !author_key.empty() && (!empty(without_author) || ci.suffix.empty());
      if (follows) {
        Out short_one;
        short_one.kids.push_back(std::move(without_author));
        if (!ci.suffix.empty()) short_one.kids.push_back(as_typed(ci.suffix));
        short_one.entry = k;
        short_forms.push_back(std::move(short_one));
      } else {
        short_forms.push_back(Out{});
      }
      can_follow.push_back(follows);
      has_locator.push_back(ci.locator.has_value());
      if (!ci.prefix.empty()) author_key.clear();  // a cite with a prefix stays on its own
      author_keys.push_back(std::move(author_key));
      bare_keys.push_back(author_keys.back().empty() ? std::string() : std::move(bare_key));
      suffixes.push_back(cite.year_suffix);
      cites.push_back(std::move(one));
      cite_numbers.push_back(ci.prefix.empty() && ci.suffix.empty() && !ci.locator ? number[ci.item] : -1);
    }
    prev_citation_size = c.items.size();
    Out all;
    if (cstyle.citation->get("collapse") == "citation-number") {
      // Runs of three or more consecutive numbers become "first–last".
      std::string_view delim = layout->get("delimiter");
      std::string_view after = cstyle.citation->get("after-collapse-delimiter", delim);
      bool after_range = false;
      for (std::size_t i = 0; i < cites.size();) {
        std::size_t j = i;
        while (j + 1 < cites.size() && cite_numbers[i] > 0 && cite_numbers[j + 1] == cite_numbers[j] + 1) ++j;
        if (!all.kids.empty()) all.kids.push_back(leaf(std::string(after_range ? after : delim), Piece::Delimiter));
        after_range = j >= i + 2;
        if (j >= i + 2) {
          all.kids.push_back(std::move(cites[i]));
          all.kids.push_back(leaf("\u2013"));
          all.kids.push_back(std::move(cites[j]));
        } else {
          for (std::size_t k = i; k <= j; ++k) {
            if (k > i) all.kids.push_back(leaf(std::string(delim), Piece::Delimiter));
            all.kids.push_back(std::move(cites[k]));
          }
        }
        i = j + 1;
      }
    } else if (collapse_years && cites.size() > 1) {
      // Cites of the same authors gather at the first one's place; the later ones show without
      // the names, joined by the cite-group delimiter.
      std::string_view delim = layout->get("delimiter");
      std::string_view group_delim = cstyle.citation->get("cite-group-delimiter", ", ");
      std::string_view after_delim = grouping_only ? delim : cstyle.citation->get("after-collapse-delimiter", delim);
      // Year suffixes are cites of a group: without a delimiter of their own they take the
      // group's, where the style sets one ("(Aalto 2015a, b)").
      std::string_view suffix_delim =
          cstyle.citation->get("year-suffix-delimiter", cstyle.citation->get("cite-group-delimiter", delim));
      bool ranged = collapse == "year-suffix-ranged";
      std::vector<bool> used(cites.size(), false);
      const bool by_year = collapse == "year";
      bool last_collapsed = false;
      for (std::size_t i = 0; i < cites.size(); ++i) {
        if (used[i]) continue;
        // Where the names' cites collapse by year, each names' gathering is a cite group, collapsed
        // or not: the after-collapse delimiter parts them all ("(Whittaker 1967; Wiens 1989b)").
        // Where year suffixes collapse, it follows only a group that collapsed.
        if (!all.kids.empty())
          all.kids.push_back(leaf(std::string(by_year || last_collapsed ? after_delim : delim), Piece::Delimiter));
        used[i] = true;
        std::vector<std::size_t> members{i};
        bool after_run = false;
        if (!author_keys[i].empty())
          for (std::size_t j = i + 1; j < cites.size(); ++j)
            if (!used[j] && can_follow[j] && author_keys[j] == author_keys[i]) members.push_back(j), used[j] = true;
        // Within the group, cites that differ only in their year suffix show the suffix alone.
        for (std::size_t m = 0; m < members.size();) {
          std::size_t e = m + 1;
          if (m > 0 && !grouping_only && empty(short_forms[members[m]])) {
            m = e;
            continue;
          }
          while (e < members.size() && !bare_keys[members[m]].empty() && bare_keys[members[e]] == bare_keys[members[m]]) ++e;
          // After a cite with a locator, or a run of suffixes, the gathering goes on as after a
          // collapse.
          if (m > 0) all.kids.push_back(leaf(std::string(has_locator[members[m - 1]] || after_run ? after_delim : group_delim), Piece::Delimiter));
          after_run = e > m + 1;
          all.kids.push_back(std::move(m == 0 || grouping_only ? cites[members[m]] : short_forms[members[m]]));
          for (std::size_t k = m + 1; k < e;) {
            std::size_t r = k;
            auto letter = [&](std::size_t x) { return suffixes[members[x]]; };
            // The letter after "z" is "aa", after "az" "ba": letters count as digits.
            auto next_of = [](std::string a) {
              std::size_t at = a.size();
              while (at > 0 && a[at - 1] == 'z') a[--at] = 'a';
              if (at == 0) a.insert(a.begin(), 'a');
              else ++a[at - 1];
              return a;
            };
            if (ranged) {
              // a run of consecutive letters, counting the one before it
              while (r + 1 < e && letter(r + 1) == next_of(letter(r))) ++r;
            }
            if (ranged && letter(k) == next_of(letter(k - 1)) && r > k) {
              all.kids.push_back(leaf("\u2013" + letter(r)));
            } else {
              r = k;
              all.kids.push_back(leaf(std::string(suffix_delim) + letter(k)));
            }
            k = r + 1;
          }
          m = e;
        }
        last_collapsed = members.size() > 1;
      }
    } else {
      // A cite whose prefix opens with punctuation takes the place of the delimiter before it.
      std::string_view delim = layout->get("delimiter");
      for (std::size_t i = 0; i < cites.size(); ++i) {
        if (i && !punct_prefix[i] && !delim.empty()) all.kids.push_back(leaf(std::string(delim), Piece::Delimiter));
        all.kids.push_back(std::move(cites[i]));
      }
      if (all.kids.size() == 1) all = Out(std::move(all.kids.front()));
    }
    Cite none;
    Renderer r{cstyle, cloc, none, {}};
    // Only the normal form stands in the layout's affixes (prose cites carry them themselves).
    // The layout's formatting holds its affixes too: "<b>([1]–[3])</b>".
    XNode layout_affixes, layout_format;
    for (const auto& [k, v] : layout->attrs) {
      bool affix = k == "prefix" || k == "suffix";
      if (affix && !bare_forms) layout_affixes.attrs.emplace_back(k, v);
      else if (!affix && k != "delimiter") layout_format.attrs.emplace_back(k, v);
    }
    Out full = empty(all) ? Out{} : r.decorate(r.decorate(std::move(all), layout_affixes, false), layout_format, false);
    superscript_chars(full);
    resolve_quotes(full, cloc);
    fix_punctuation(full, cloc.punctuation_in_quote());
    RenderedCitation rc;
    children_into(rc.children, full, {});
    if (request.html) html_into(rc.html, full, {}, &locators);
    output.citations.push_back(std::move(rc));
  }

  if (style.bibliography) {
    RenderedBibliography bib;
    bib.hanging_indent = style.bibliography->get("hanging-indent") == "true";
    bool second_field = style.bibliography->attr("second-field-align") != nullptr;
    const XNode* layout = style.bibliography->child("layout");
    const std::string* substitute = style.bibliography->attr("subsequent-author-substitute");
    RepeatedNames repeated;
    repeated.substitute = substitute;
    repeated.rule = style.bibliography->get("subsequent-author-substitute-rule", "complete-all");
    for (std::size_t i : bib_order) {
      if (budget.must_stop()) return stopped_error(budget);
      Cite cite;
      cite.item = &request.items[i];
      cite.citation_number = number[i];
      cite.year_suffix = year_suffix[i];
      cite.disambiguate = disambiguate[i];
      cite.implicit_year_suffix = implicit_suffix && !cite.year_suffix.empty();
      cite.least_names = told.entry_names[i];
      if (told.entry_given[i]) cite.given_levels = &given_levels[i];
      Renderer r{style, loc, cite, base_options(style, style.bibliography)};
      r.case_lang = item_case_language(*cite.item, loc);
      if (substitute) {
        repeated.text.clear();
        repeated.list.clear();
        r.repeated = &repeated;
      }
      std::vector<Out> parts;
      r.render_parts(*layout, parts);
      if (substitute) {
        repeated.previous_text = std::move(repeated.text);
        repeated.previous_list = std::move(repeated.list);
      }
      if (parts.empty()) continue;  // a work the layout shows nothing of has no entry
      BibliographyEntry e;
      e.key = cite.item->id;
      Out first;
      bool has_first = false;
      if (second_field && parts.size() > 1) {
        first = std::move(parts.front());
        parts.erase(parts.begin());
        has_first = true;
      }
      // The layout's affixes wrap the entry, inside its formatting; with a first field, the prefix
      // goes before it.
      XNode affixes, format;
      for (const auto& kv : layout->attrs)
        (kv.first == "prefix" || kv.first == "suffix" ? affixes : format).attrs.push_back(kv);
      if (!has_first) affixes_into_blocks(parts, affixes);  // else the text beside it is the block
      Out body = Renderer::join(std::move(parts), layout->get("delimiter"));
      if (has_first) {
        XNode pre;
        if (auto p = layout->attr("prefix")) pre.attrs.emplace_back("prefix", *p);
        first = r.decorate(std::move(first), pre);
        std::erase_if(affixes.attrs, [](auto& kv) { return kv.first == "prefix"; });
      }
      body = r.decorate(r.decorate(std::move(body), affixes, false), format, false);
      Out whole;
      if (has_first) {
        first.display = Display::LeftMargin;
        body.display = Display::RightInline;
        whole.kids.push_back(std::move(first));
        whole.kids.push_back(std::move(body));
      } else {
        whole.kids.push_back(std::move(body));
      }
      superscript_chars(whole);
      resolve_quotes(whole, loc);
      fix_punctuation(whole, loc.punctuation_in_quote());
      if (has_first) {
        // The text beside the first field is a block of its own: it ends where its words end.
        trim_end(whole.kids[1]);
        // The parts go to the caller without their display, which it gives them itself.
        std::vector<Child> fc;
        Display shown = std::exchange(whole.kids[0].display, Display::None);
        children_into(fc, whole.kids[0], {});
        whole.kids[0].display = shown;
        if (fc.size() == 1) e.first_field = std::move(fc.front());
        else if (!fc.empty()) e.first_field = Child{Elem{std::move(fc), Display::None, {}}};
        shown = std::exchange(whole.kids[1].display, Display::None);
        children_into(e.children, whole.kids[1], {});
        whole.kids[1].display = shown;
      } else {
        children_into(e.children, whole, {});
      }
      if (request.html) {
        e.html = "<div class=\"csl-entry\">";
        html_into(e.html, whole, {}, nullptr);
        e.html += "</div>";
      }
      bib.entries.push_back(std::move(e));
    }
    output.bibliography = std::move(bib);
  }
  if (budget.must_stop()) return stopped_error(budget);
  if (budget.overrun) return std::unexpected(std::string("the style's macros expand into too much output"));
  return output;
}

}  // namespace zarvo::csl
