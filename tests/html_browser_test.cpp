// The example's page in a real browser: Debian's headless Chromium loads it
// (scripts/chromium-headless) and dumps the document it built (--dump-dom).
// From that tree the test counts the sections and rows and follows every
// internal link: each must name an element, each attach must land on the
// test step or local tree it names, each GOTO on the row with its label.
//
// Without Chromium the tests are skipped, unless KESTRAFON_REQUIRE_BROWSER
// is set (scripts/check-browser sets it, so CI runs them for real).
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"
#include "linux_only.h"

#ifndef _WIN32

namespace {

using kestrafon_test::ScratchDir;

// One element of the dumped document.
struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  int parent = -1;
  std::string text;  // all text inside it, entities as written
};

bool has_class(const Element& e, const std::string& name) {
  auto it = e.attributes.find("class");
  if (it == e.attributes.end()) return false;
  std::string padded = " " + it->second + " ";
  return padded.find(" " + name + " ") != std::string::npos;
}

bool is_void(const std::string& tag) {
  return tag == "meta" || tag == "br" || tag == "link" || tag == "img" || tag == "hr" ||
         tag == "input";
}

// The elements of a serialised document, as Chromium writes it: quoted
// attributes, end tags for everything but void elements, <style> as raw
// text.
std::vector<Element> parse_document(const std::string& html) {
  std::vector<Element> elements;
  std::vector<int> open;
  auto add_text = [&](const std::string& text) {
    for (int i : open) elements[static_cast<std::size_t>(i)].text += text;
  };
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t lt = html.find('<', at);
    if (lt == std::string::npos) lt = html.size();
    add_text(html.substr(at, lt - at));
    if (lt == html.size()) break;
    std::size_t gt = html.find('>', lt);
    std::string tag = html.substr(lt + 1, gt - lt - 1);
    at = gt + 1;
    if (tag.empty() || tag[0] == '!') continue;
    if (tag[0] == '/') {
      std::string name = tag.substr(1);
      while (!open.empty()) {
        bool match = elements[static_cast<std::size_t>(open.back())].tag == name;
        open.pop_back();
        if (match) break;
      }
      continue;
    }
    Element e;
    std::size_t name_end = tag.find_first_of(" \n");
    e.tag = tag.substr(0, name_end);
    std::size_t p = name_end;
    while (p != std::string::npos && p < tag.size()) {
      std::size_t name_start = tag.find_first_not_of(" \n", p);
      if (name_start == std::string::npos) break;
      std::size_t eq = tag.find_first_of("= ", name_start);
      if (eq == std::string::npos || tag[eq] != '=') {
        e.attributes[tag.substr(name_start, eq - name_start)] = "";
        p = eq;
        continue;
      }
      std::size_t close = tag.find('"', eq + 2);
      e.attributes[tag.substr(name_start, eq - name_start)] = tag.substr(eq + 2, close - eq - 2);
      p = close + 1;
    }
    e.parent = open.empty() ? -1 : open.back();
    elements.push_back(e);
    if (e.tag == "style") {
      std::size_t end = html.find("</style>", at);
      elements.back().text = html.substr(at, end - at);
      at = end + 8;
      continue;
    }
    if (!is_void(e.tag)) open.push_back(static_cast<int>(elements.size() - 1));
  }
  return elements;
}

// The nearest element around `i` (itself included) with tag `tag`, or -1.
int enclosing(const std::vector<Element>& elements, int i, const std::string& tag) {
  while (i >= 0 && elements[static_cast<std::size_t>(i)].tag != tag) {
    i = elements[static_cast<std::size_t>(i)].parent;
  }
  return i;
}

// The cell of row `tr` with class `cls`.
const Element* cell(const std::vector<Element>& elements, int tr, const std::string& cls) {
  for (const Element& e : elements) {
    if (e.parent == tr && e.tag == "td" && has_class(e, cls)) return &e;
  }
  return nullptr;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The page of `suite`, as the browser builds it.
std::vector<Element> page_in_browser(const std::string& suite, std::string& html) {
  ScratchDir dir;
  kestrafon_test::RunOptions options;
  options.cwd = dir.path;
  kestrafon_test::RunResult made =
      kestrafon_test::run_page_tool({"-o", "page.html", suite}, options);
  EXPECT_EQ(made.status, 0) << made.err;
  kestrafon_test::RunResult run = kestrafon_test::run_program(
      KESTRAFON_CHROMIUM_SCRIPT, {"--dump-dom", "file://" + dir.file("page.html")}, {});
  if (run.status == 127) {
    if (std::getenv("KESTRAFON_REQUIRE_BROWSER") != nullptr) {
      ADD_FAILURE() << "no Chromium, and KESTRAFON_REQUIRE_BROWSER is set";
    }
    return {};
  }
  EXPECT_EQ(run.status, 0);
  html = run.out;
  return parse_document(run.out);
}

// The element's first child with tag `tag` (and class `cls` when given), or -1.
int child(const std::vector<Element>& elements, int parent, const std::string& tag,
          const std::string& cls = {}) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.parent == parent && e.tag == tag && (cls.empty() || has_class(e, cls))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The group path an index entry stands under: the names of the groups
// around it, the outermost first.
std::string index_group_path(const std::vector<Element>& elements, int i) {
  std::string path;
  for (int d = enclosing(elements, i, "details"); d >= 0;
       d = enclosing(elements, elements[static_cast<std::size_t>(d)].parent, "details")) {
    int name = child(elements, child(elements, d, "summary"), "span", "group-name");
    if (name >= 0) path.insert(0, elements[static_cast<std::size_t>(name)].text);
  }
  return path;
}

// The group its test header shows for the section `section`; empty for none.
std::string section_group(const std::vector<Element>& elements, int section) {
  int header = child(elements, section, "dl", "test-header");
  int group = header < 0 ? -1 : child(elements, header, "dd", "group");
  return group < 0 ? std::string() : elements[static_cast<std::size_t>(group)].text;
}

// Each group of the index counts the entries inside it, its subgroups'
// included; returns how many groups there are.
std::size_t check_index_counts(const std::vector<Element>& elements) {
  std::size_t groups = 0;
  for (std::size_t d = 0; d < elements.size(); ++d) {
    if (elements[d].tag != "details") continue;
    ++groups;
    std::size_t inside = 0;
    for (std::size_t i = d + 1; i < elements.size(); ++i) {
      const Element& e = elements[i];
      bool entry = e.tag == "li" && !has_class(e, "group");
      if (!entry) continue;
      int at = static_cast<int>(i);
      while (at >= 0 && at != static_cast<int>(d))
        at = elements[static_cast<std::size_t>(at)].parent;
      if (at >= 0) ++inside;
    }
    int count = child(elements, child(elements, static_cast<int>(d), "summary"), "span", "count");
    EXPECT_GE(count, 0);
    if (count < 0) continue;
    EXPECT_EQ(elements[static_cast<std::size_t>(count)].text, "(" + std::to_string(inside) + ")");
    EXPECT_TRUE(elements[d].attributes.count("open") != 0) << "a group is open";
  }
  return groups;
}

struct LinkCheck {
  std::size_t links = 0, index_links = 0, attaches = 0, gotos = 0, defaults = 0, back_links = 0;
  std::size_t findings = 0;
};

// The name at the start of `text`, as the page reads an attach's or a
// header's name: blanks before it dropped, up to a blank or one of ( ) [ ] , ;
std::string name_at(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_first_of(" \t()[],;", start) - start);
}

// The name a section's heading gives after its kind ("Test Step: ").
std::string section_name(const std::vector<Element>& elements, int section) {
  int h2 = child(elements, section, "h2");
  if (h2 < 0) return {};
  const std::string& text = elements[static_cast<std::size_t>(h2)].text;
  return name_at(text.substr(text.find(": ") + 2));
}

// The element with class "attached-by" around `i`, or -1.
int back_link_list(const std::vector<Element>& elements, int i) {
  while (i >= 0 && !has_class(elements[static_cast<std::size_t>(i)], "attached-by")) {
    i = elements[static_cast<std::size_t>(i)].parent;
  }
  return i;
}

// A back-link under a test step's heading or a local tree's header row: it
// names a row of its test ("TC_1 row 3") whose statement attaches that step
// or tree; under a default table's heading, or a test step's that a
// defaults reference names: a test whose defaults name it.
void check_back_link(const std::vector<Element>& elements, int list, int a, int target) {
  const Element& link = elements[static_cast<std::size_t>(a)];
  const Element& t = elements[static_cast<std::size_t>(target)];
  int section = enclosing(elements, list, "section");
  std::string attached = section_name(elements, section);
  if (has_class(elements[static_cast<std::size_t>(section)], "default") || t.tag == "section") {
    EXPECT_EQ(t.tag, "section");
    EXPECT_EQ(link.text, section_name(elements, target));
    int header = child(elements, target, "dl", "test-header");
    int defaults = header < 0 ? -1 : child(elements, header, "dd", "defaults");
    ASSERT_GE(defaults, 0);
    EXPECT_NE(elements[static_cast<std::size_t>(defaults)].text.find(attached), std::string::npos);
    return;
  }
  if (elements[static_cast<std::size_t>(list)].tag == "tr") {  // under a local tree's header row
    int header = list - 1;
    while (header >= 0 && elements[static_cast<std::size_t>(header)].tag != "tr") --header;
    ASSERT_GE(header, 0);
    EXPECT_TRUE(has_class(elements[static_cast<std::size_t>(header)], "header"));
    attached = name_at(elements[static_cast<std::size_t>(header)].text);
    EXPECT_EQ(enclosing(elements, target, "section"), section);
  }
  ASSERT_EQ(t.tag, "tr");
  const Element* no = cell(elements, target, "no");
  const Element* behaviour = cell(elements, target, "behaviour");
  ASSERT_NE(no, nullptr);
  ASSERT_NE(behaviour, nullptr);
  std::string statement = behaviour->text.substr(0, behaviour->text.find('\n'));
  std::size_t plus = statement.find_first_not_of(" \t");
  ASSERT_NE(plus, std::string::npos);
  EXPECT_EQ(statement[plus], '+');
  EXPECT_EQ(name_at(statement.substr(plus + 1)), attached);
  // The rows before the first heading are those of "untitled".
  int row_section = enclosing(elements, target, "section");
  std::string test = has_class(elements[static_cast<std::size_t>(row_section)], "untitled")
                         ? std::string("untitled")
                         : section_name(elements, row_section);
  EXPECT_EQ(link.text, test + " row " + no->text);
}

// The text between the first `open` and the next `close` after it; empty
// when there is none.
std::string between(const std::string& text, char open, char close) {
  std::size_t start = text.find(open);
  if (start == std::string::npos) return {};
  std::size_t end = text.find(close, start + 1);
  return end == std::string::npos ? std::string() : text.substr(start + 1, end - start - 1);
}

// The number after the first "level " of `text`.
std::string level_in(const std::string& text) {
  std::size_t at = text.find("level ");
  if (at == std::string::npos) return {};
  at += 6;
  return text.substr(at, text.find_first_not_of("-0123456789", at) - at);
}

// A finding's marker stands at the element its finding is about, as its
// rule (in brackets) and the name it quotes tell: a row whose statement,
// label or verdict holds the name, or whose level it names; a local tree's
// header row; a test header's defaults; or a heading of the name (a
// default table's second "$DefaultId" makes no heading of its own).
void check_marker_place(const std::vector<Element>& elements, int marker) {
  const Element& m = elements[static_cast<std::size_t>(marker)];
  const std::string rule = between(m.text.substr(m.text.rfind('[')), '[', ']');
  const std::string name = between(m.text.substr(m.text.find(':')), '\'', '\'');
  SCOPED_TRACE("marker '" + m.text + "'");
  int dd = enclosing(elements, marker, "dd");
  if (rule == "default-undefined") {
    ASSERT_GE(dd, 0);
    EXPECT_TRUE(has_class(elements[static_cast<std::size_t>(dd)], "defaults"));
    EXPECT_NE(elements[static_cast<std::size_t>(dd)].text.find(name), std::string::npos);
    return;
  }
  int tr = enclosing(elements, marker, "tr");
  if (tr < 0) {  // after a heading
    int div = m.parent;
    ASSERT_TRUE(has_class(elements[static_cast<std::size_t>(div)], "findings"));
    int section = elements[static_cast<std::size_t>(div)].parent;
    ASSERT_EQ(elements[static_cast<std::size_t>(section)].tag, "section");
    bool is_default = has_class(elements[static_cast<std::size_t>(section)], "default");
    if (section_name(elements, section) != name) {
      EXPECT_TRUE(is_default) << "under the heading of " << section_name(elements, section);
    }
    return;
  }
  const Element& row = elements[static_cast<std::size_t>(tr)];
  if (has_class(row, "header")) {
    EXPECT_EQ(name_at(row.text), name);
    return;
  }
  const Element* label = cell(elements, tr, "label");
  const Element* behaviour = cell(elements, tr, "behaviour");
  const Element* verdict = cell(elements, tr, "verdict");
  ASSERT_TRUE(label != nullptr && behaviour != nullptr && verdict != nullptr);
  if (starts_with(rule, "label-")) {
    EXPECT_EQ(label->text, name);
  } else if (starts_with(rule, "verdict-")) {
    EXPECT_NE(verdict->text.find(name), std::string::npos);
  } else if (rule == "level-jump") {
    EXPECT_EQ(row.attributes.at("data-level"), level_in(m.text));
  } else if (!name.empty()) {  // an attach or a GOTO: the name as the suite has it
    EXPECT_NE(behaviour->text.find(name.substr(0, name.find("\\x"))), std::string::npos);
  }
}

// A link of the summary of findings names the marker of the same finding
// (the same severity, line, text and rule), which stands at its element.
void check_finding_link(const std::vector<Element>& elements, int a, int target) {
  const Element& t = elements[static_cast<std::size_t>(target)];
  EXPECT_EQ(t.tag, "p");
  EXPECT_TRUE(has_class(t, "finding"));
  EXPECT_EQ(elements[static_cast<std::size_t>(elements[static_cast<std::size_t>(a)].parent)].text,
            t.text);
  check_marker_place(elements, target);
}

// Every marker of a finding is linked from the summary, once; returns how
// many markers there are.
std::size_t check_markers_linked(const std::vector<Element>& elements) {
  std::map<std::string, int> links;
  for (const Element& e : elements) {
    if (e.tag == "a" && enclosing(elements, e.parent, "nav") >= 0 &&
        has_class(elements[static_cast<std::size_t>(enclosing(elements, e.parent, "nav"))],
                  "findings")) {
      ++links[e.attributes.at("href").substr(1)];
    }
  }
  std::size_t markers = 0;
  for (const Element& e : elements) {
    if (e.tag != "p" || !has_class(e, "finding")) continue;
    ++markers;
    EXPECT_EQ(links[e.attributes.at("id")], 1) << e.attributes.at("id");
  }
  EXPECT_EQ(links.size(), markers);
  return markers;
}

// Every internal link names one element; an index entry its test's section,
// an attach the test step or the local tree it names, a GOTO the row with
// its label in the link's own section, a default of a test header the
// default table or test step it names, a back-link a row or test that
// attaches or references its section's step, tree or default.
void follow_links(const std::vector<Element>& elements, LinkCheck& seen) {
  std::map<std::string, int> ids;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto id = elements[i].attributes.find("id");
    if (id == elements[i].attributes.end()) continue;
    EXPECT_TRUE(ids.emplace(id->second, static_cast<int>(i)).second) << "two ids " << id->second;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& a = elements[i];
    if (a.tag != "a") continue;
    const std::string& href = a.attributes.at("href");
    SCOPED_TRACE("link " + href + " on '" + a.text + "'");
    ASSERT_TRUE(starts_with(href, "#"));
    auto target = ids.find(href.substr(1));
    ASSERT_NE(target, ids.end()) << "the link names nothing";
    ++seen.links;
    const Element& t = elements[static_cast<std::size_t>(target->second)];
    int nav = enclosing(elements, static_cast<int>(i), "nav");
    if (nav >= 0 && has_class(elements[static_cast<std::size_t>(nav)], "findings")) {
      ++seen.findings;
      check_finding_link(elements, static_cast<int>(i), target->second);
      continue;
    }
    int list = back_link_list(elements, static_cast<int>(i));
    if (list >= 0) {
      ++seen.back_links;
      check_back_link(elements, list, static_cast<int>(i), target->second);
      continue;
    }
    int dd = enclosing(elements, static_cast<int>(i), "dd");
    if (dd >= 0) {  // a test header's defaults: the default table or test step it names
      ++seen.defaults;
      EXPECT_TRUE(has_class(elements[static_cast<std::size_t>(dd)], "defaults"));
      EXPECT_EQ(t.tag, "section");
      bool heading_names_it = false;
      for (const Element& h : elements) {
        if (h.parent == target->second && h.tag == "h2") {
          heading_names_it = starts_with(h.text, "Default: " + a.text) ||
                             starts_with(h.text, "Test Step: " + a.text);
        }
      }
      EXPECT_TRUE(heading_names_it);
      continue;
    }
    int td = enclosing(elements, static_cast<int>(i), "td");
    if (td < 0) {  // the index
      ++seen.index_links;
      EXPECT_EQ(t.tag, "section");
      int heading = -1;
      for (std::size_t h = 0; h < elements.size(); ++h) {
        if (elements[h].parent == target->second && elements[h].tag == "h2") {
          heading = static_cast<int>(h);
          break;
        }
      }
      ASSERT_GE(heading, 0);
      std::string kind = has_class(t, "test-case") ? "Test Case: "
                         : has_class(t, "default") ? "Default: "
                                                   : "Test Step: ";
      // A test without a name is "(no name)" in the index.
      std::string name = a.text == "(no name)" ? std::string() : a.text;
      EXPECT_TRUE(starts_with(elements[static_cast<std::size_t>(heading)].text, kind + name));
      // Under the group path its test header shows, in the tree of its kind.
      EXPECT_EQ(index_group_path(elements, static_cast<int>(i)),
                section_group(elements, target->second));
      int root = enclosing(elements, static_cast<int>(i), "details");
      while (root >= 0 && !has_class(elements[static_cast<std::size_t>(root)], "kind-group")) {
        root = enclosing(elements, elements[static_cast<std::size_t>(root)].parent, "details");
      }
      if (root >= 0) {
        std::string title =
            elements[static_cast<std::size_t>(child(elements, root, "summary"))].text;
        EXPECT_TRUE(starts_with(title, kind == "Test Case: " ? "Test Cases"
                                       : kind == "Default: " ? "Defaults"
                                                             : "Test Steps"));
      }
      continue;
    }
    const std::string& cell_text = elements[static_cast<std::size_t>(td)].text;
    bool attach = cell_text.find("+" + a.text) != std::string::npos &&
                  cell_text.find_first_not_of(" \t+") == cell_text.find(a.text);
    if (attach) {
      ++seen.attaches;
      if (t.tag == "tr") {  // a local tree of the same section
        EXPECT_TRUE(has_class(t, "header"));
        EXPECT_TRUE(starts_with(t.text, a.text));
        EXPECT_EQ(enclosing(elements, target->second, "section"),
                  enclosing(elements, static_cast<int>(i), "section"));
      } else {
        EXPECT_EQ(t.tag, "section");
        EXPECT_TRUE(has_class(t, "test-step"));
        bool heading_names_it = false;
        for (const Element& h : elements) {
          if (h.parent == target->second && h.tag == "h2") {
            heading_names_it = starts_with(h.text, "Test Step: " + a.text);
          }
        }
        EXPECT_TRUE(heading_names_it);
      }
    } else {
      ++seen.gotos;
      EXPECT_EQ(t.tag, "tr");
      const Element* label = cell(elements, target->second, "label");
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text, a.text);
      EXPECT_EQ(enclosing(elements, target->second, "section"),
                enclosing(elements, static_cast<int>(i), "section"));
    }
  }
}

// The pages of a split set of `suite`, as the browser builds each, in one
// list of elements: each id is the page's file name, '#' and the id, and
// each link "FILE#id" (or "#id", FILE its own page) is "#FILE#id", so that
// follow_links follows it to the element of that page. A link within its
// page must not name its file. The link back to the index page on every
// group page, and the index page's links to each page's summary of
// findings, are checked here and left out of what follow_links sees
// (their tag is no longer "a"): `page_links` counts those.
struct SplitSet {
  std::vector<Element> elements;
  std::vector<std::string> files;  // the page of each element
  std::size_t pages = 0;
  std::size_t back_links = 0;
  std::size_t page_links = 0;
  bool browser = true;
};

void merge_page(SplitSet& set, const std::string& file, std::vector<Element> page) {
  const auto offset = static_cast<int>(set.elements.size());
  for (Element& e : page) {
    if (e.parent >= 0) e.parent += offset;
    auto id = e.attributes.find("id");
    if (id != e.attributes.end()) id->second = file + "#" + id->second;
    if (e.tag != "a") continue;
    std::string& href = e.attributes.at("href");
    std::size_t hash = href.find('#');
    if (hash == std::string::npos) {
      EXPECT_EQ(href, "index.html") << "on " << file;
      EXPECT_NE(file, "index.html");
      ++set.back_links;
      e.tag = "a-back";
      continue;
    }
    std::string target = href.substr(0, hash);
    EXPECT_NE(target, file) << "a link within " << file << " names its file: " << href;
    if (target.empty()) target = file;
    if (href.substr(hash + 1) == "findings") {
      ++set.page_links;
      e.tag = "a-page";
    }
    href = "#" + target + "#" + href.substr(hash + 1);
  }
  set.files.insert(set.files.end(), page.size(), file);
  set.elements.insert(set.elements.end(), page.begin(), page.end());
}

// A link of the index page to a page's findings names that page's summary
// and is labelled with what the page's header says it holds.
void check_page_links(const SplitSet& set) {
  const std::vector<Element>& elements = set.elements;
  std::map<std::string, std::string> labels;  // of each page's file
  std::map<std::string, const Element*> ids;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    auto id = e.attributes.find("id");
    if (id != e.attributes.end()) ids[id->second] = &e;
    if (e.tag == "p" && has_class(e, "page-group")) labels[set.files[i]] = e.text;
  }
  for (const Element& a : elements) {
    if (a.tag != "a-page") continue;
    const std::string target = a.attributes.at("href").substr(1);
    SCOPED_TRACE(target);
    auto summary = ids.find(target);
    ASSERT_NE(summary, ids.end());
    EXPECT_EQ(summary->second->tag, "h2");
    EXPECT_EQ(a.text, labels[target.substr(0, target.find('#'))]);
  }
}

SplitSet split_in_browser(const std::string& suite) {
  SplitSet set;
  ScratchDir dir;
  kestrafon_test::RunOptions options;
  options.cwd = dir.path;
  kestrafon_test::RunResult made =
      kestrafon_test::run_page_tool({"--split", "out", suite}, options);
  EXPECT_EQ(made.status, 0) << made.err;
  for (const std::string& file : kestrafon_test::list_dir(dir.file("out"))) {
    kestrafon_test::RunResult run = kestrafon_test::run_program(
        KESTRAFON_CHROMIUM_SCRIPT, {"--dump-dom", "file://" + dir.file("out/" + file)}, {});
    if (run.status == 127) {
      if (std::getenv("KESTRAFON_REQUIRE_BROWSER") != nullptr) {
        ADD_FAILURE() << "no Chromium, and KESTRAFON_REQUIRE_BROWSER is set";
      }
      set.browser = false;
      return set;
    }
    EXPECT_EQ(run.status, 0);
    merge_page(set, file, parse_document(run.out));
    ++set.pages;
  }
  return set;
}

TEST(HtmlBrowser, ExamplePageInChromium) {
  std::string html;
  std::vector<Element> elements =
      page_in_browser(std::string(KESTRAFON_EXAMPLES) + "/sample.mp", html);
  if (elements.empty() && html.empty()) {
    if (!HasFailure()) GTEST_SKIP() << "no Chromium (scripts/install-deps chromium)";
    return;
  }
  // The example's five tests, and its 23 statement rows and 1 header row,
  // as sample.lst lists them, then its default table and its row.
  std::vector<std::string> sections;
  std::size_t rows = 0, headers = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.tag == "section")
      sections.push_back(e.attributes.at("class") + " " + e.attributes.at("id"));
    if (e.tag == "tr" && enclosing(elements, static_cast<int>(i), "tbody") >= 0 &&
        !has_class(e, "attached-by")) {
      (has_class(e, "header") ? headers : rows) += 1;
      EXPECT_EQ(e.attributes.count("id"), 1u);
    }
  }
  EXPECT_EQ(sections,
            (std::vector<std::string>{"test-case case-TC_CONN_01", "test-case case-TC_DATA_01",
                                      "test-step step-TS_Connect", "test-step step-TS_Disconnect",
                                      "test-step step-DEF_Other", "default default-DEF_Lost"}));
  EXPECT_EQ(rows, 24u);
  EXPECT_EQ(headers, 1u);
  LinkCheck seen;
  follow_links(elements, seen);
  EXPECT_EQ(seen.index_links, 6u);
  // Test cases in CONNECTION/ and DATA/, test steps in STEPS/ and DEFAULTS/,
  // the default table in Defaults.
  EXPECT_EQ(check_index_counts(elements), 7u);
  EXPECT_EQ(seen.attaches, 1u);  // +TS_Connect(L, U)
  EXPECT_EQ(seen.gotos, 2u);     // -> L_LOOP, -> L_RETRY
  EXPECT_EQ(seen.defaults, 2u);  // DEF_Other (a test step), DEF_Lost (a default table)
  // TC_DATA_01 row 1 under TS_Connect, TC_CONN_01 under DEF_Other and DEF_Lost.
  EXPECT_EQ(seen.back_links, 3u);
  // An unused test step and local tree, a verdict on a GOTO row.
  EXPECT_EQ(seen.findings, 3u);
  EXPECT_EQ(check_markers_linked(elements), 3u);
  EXPECT_EQ(seen.links, 17u);
}

// The page of the edge cases (stray rows, an empty id, repeated names):
// every link still lands.
TEST(HtmlBrowser, EdgeCasesPageInChromium) {
  std::string html;
  std::vector<Element> elements =
      page_in_browser(std::string(KESTRAFON_FIXTURES) + "/../html_edge_cases.mp", html);
  if (elements.empty() && html.empty()) {
    if (!HasFailure()) GTEST_SKIP() << "no Chromium (scripts/install-deps chromium)";
    return;
  }
  std::size_t sections = 0;
  for (const Element& e : elements) sections += e.tag == "section";
  EXPECT_EQ(sections, 5u);  // the untitled rows, then four tests
  LinkCheck seen;
  follow_links(elements, seen);
  EXPECT_EQ(seen.index_links, 4u);
  EXPECT_EQ(check_index_counts(elements), 3u);  // test cases with G/, test steps
  EXPECT_EQ(seen.findings, 6u);
  EXPECT_EQ(check_markers_linked(elements), 6u);
}

// The page of the reviewers' edge cases: the defined default of a
// defaults reference is linked, the undefined one is not, and the index
// leads to every default table, also the one without a name and the one
// with two "$DefaultId" lines; the findings of several rules, an undefined
// default, attach and GOTO among them, are each at their element.
TEST(HtmlBrowser, ReviewCasesPageInChromium) {
  std::string html;
  std::vector<Element> elements =
      page_in_browser(std::string(KESTRAFON_FIXTURES) + "/../html_review_cases.mp", html);
  if (elements.empty() && html.empty()) {
    if (!HasFailure()) GTEST_SKIP() << "no Chromium (scripts/install-deps chromium)";
    return;
  }
  LinkCheck seen;
  follow_links(elements, seen);
  EXPECT_EQ(seen.index_links, 6u);
  EXPECT_EQ(seen.defaults, 1u);    // DEF_Here; DEF_Missing stays plain
  EXPECT_EQ(seen.gotos, 1u);       // -> L1 inside the default table
  EXPECT_EQ(seen.back_links, 1u);  // TC_NO_GROUP under DEF_Here
  EXPECT_EQ(seen.findings, 8u);
  EXPECT_EQ(check_markers_linked(elements), 8u);
}

// The example split per test group: every link the one page has, now
// across pages, lands on the same element, and each group page links back
// to the index page.
TEST(HtmlBrowser, ExampleSplitSetInChromium) {
  SplitSet set = split_in_browser(std::string(KESTRAFON_EXAMPLES) + "/sample.mp");
  if (!set.browser) {
    if (!HasFailure()) GTEST_SKIP() << "no Chromium (scripts/install-deps chromium)";
    return;
  }
  // CONNECTION/, DATA/, STEPS/, DEFAULTS/ and the default table's page.
  EXPECT_EQ(set.pages, 6u);
  EXPECT_EQ(set.back_links, 5u);
  LinkCheck seen;
  follow_links(set.elements, seen);
  EXPECT_EQ(seen.index_links, 6u);
  EXPECT_EQ(check_index_counts(set.elements), 7u);
  EXPECT_EQ(seen.attaches, 1u);
  EXPECT_EQ(seen.gotos, 2u);
  EXPECT_EQ(seen.defaults, 2u);
  EXPECT_EQ(seen.back_links, 3u);
  EXPECT_EQ(seen.findings, 3u);
  EXPECT_EQ(check_markers_linked(set.elements), 3u);
  EXPECT_EQ(seen.links, 17u);
  check_page_links(set);
}

// The split suite of the tests: an attach, a default and back-links each
// to another page, a local tree and a GOTO on their own, the findings on
// the page of their test.
TEST(HtmlBrowser, SplitCasesInChromium) {
  SplitSet set = split_in_browser(std::string(KESTRAFON_FIXTURES) + "/../html_split_cases.mp");
  if (!set.browser) {
    if (!HasFailure()) GTEST_SKIP() << "no Chromium (scripts/install-deps chromium)";
    return;
  }
  EXPECT_EQ(set.pages, 6u);
  EXPECT_EQ(set.back_links, 5u);
  EXPECT_EQ(set.page_links, 2u);
  LinkCheck seen;
  follow_links(set.elements, seen);
  EXPECT_EQ(seen.index_links, 6u);
  EXPECT_EQ(seen.attaches, 4u);  // +ST_Connect from the untitled rows, TC_ONE, TC_THREE; +LT_Local
  EXPECT_EQ(seen.gotos, 1u);     // -> L_Back; both -> L_Nowhere stay plain
  EXPECT_EQ(seen.defaults, 1u);  // DEF_Guard
  EXPECT_EQ(seen.back_links, 5u);  // three rows under ST_Connect, one under LT_Local, TC_ONE
  // The untitled rows' GOTO on the index page, TC_THREE's, TC_TWO's attach.
  EXPECT_EQ(seen.findings, 3u);
  EXPECT_EQ(check_markers_linked(set.elements), 3u);
  check_page_links(set);
}

}  // namespace

#else
KESTRAFON_LINUX_ONLY_TEST(HtmlBrowser, ExamplePageInChromium, "Chromium on the build machine")
KESTRAFON_LINUX_ONLY_TEST(HtmlBrowser, EdgeCasesPageInChromium, "Chromium on the build machine")
KESTRAFON_LINUX_ONLY_TEST(HtmlBrowser, ReviewCasesPageInChromium, "Chromium on the build machine")
KESTRAFON_LINUX_ONLY_TEST(HtmlBrowser, ExampleSplitSetInChromium, "Chromium on the build machine")
KESTRAFON_LINUX_ONLY_TEST(HtmlBrowser, SplitCasesInChromium, "Chromium on the build machine")
#endif
