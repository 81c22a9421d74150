#include "html_index.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "html_page_files.h"
#include "html_text.h"

namespace kestrafon {

namespace {

// An item of a group's list that is a subgroup, not a test: its node.
constexpr std::uint32_t kGroupItem = 0x80000000U;

// The three trees' roots, the first nodes.
enum Root : std::uint32_t { kCases = 0, kSteps = 1, kDefaults = 2, kRoots = 3 };

struct GroupNode {
  std::string_view label;   // the path's part with its "/", as written (a root's is its title)
  std::uint32_t count = 0;  // tests in it and in its subgroups
  std::vector<std::uint32_t> items;  // test indexes and subgroups (| kGroupItem), in suite order
};

// The groups of the index. A node is found by its parent and its part, so
// that a path is read once whatever its depth; and each distinct group path
// of each root once, from the number of its name in the pool.
struct GroupTree {
  std::vector<GroupNode> nodes;
  std::unordered_map<std::string, std::uint32_t> by_part;     // parent's number, then the part
  std::unordered_map<std::uint64_t, std::uint32_t> by_group;  // root << 32 | name -> node
};

void put_escaped_name(Sink& out, std::string& scratch, std::string_view name) {
  scratch.clear();
  append_escaped(scratch, name);
  put_bytes(out, scratch);
}

void put_count(Sink& out, std::uint32_t count) {
  DigitBuffer buffer;
  put_bytes(out, " <span class=\"count\">(");
  put_bytes(out, decimal_digits(count, buffer));
  put_bytes(out, ")</span></summary>\n<ol>\n");
}

std::string_view item_start(const IndexList& index, std::size_t at) {
  if (index_is_default(index, at))
    return "<li class=\"default\"><span class=\"kind\">Default</span> <a href=\"";
  return index_kind(index, at) == TestKind::test_case
             ? "<li class=\"test-case\"><span class=\"kind\">Test Case</span> <a href=\""
             : "<li class=\"test-step\"><span class=\"kind\">Test Step</span> <a href=\"";
}

void put_item(Sink& out, const IndexList& index, std::size_t at, std::string& scratch,
              const std::vector<std::uint32_t>* pages) {
  put_bytes(out, item_start(index, at));
  scratch.clear();
  if (pages != nullptr) append_page_file(scratch, (*pages)[at]);
  scratch += '#';
  append_test_section_id(index, at, scratch);
  put_bytes(out, scratch);
  put_bytes(out, "\">");
  std::string_view name = index_name(index, at);
  if (name.empty()) {
    put_bytes(out, "<i>(no name)</i>");
  } else {
    put_escaped_name(out, scratch, name);
  }
  put_bytes(out, "</a></li>\n");
}

void put_flat_index(Sink& out, const IndexList& index, const std::vector<std::uint32_t>* pages) {
  std::string scratch;
  put_bytes(out, "<ol>\n");
  for (std::size_t at = 0; at < index.size(); ++at) put_item(out, index, at, scratch, pages);
  put_bytes(out, "</ol>\n");
}

Root root_of(const IndexList& index, std::size_t at) {
  if (index_is_default(index, at)) return kDefaults;
  return index_kind(index, at) == TestKind::test_case ? kCases : kSteps;
}

// The node of the path's part `part` under `parent`, made (and listed in
// its parent's items) when it is new.
std::uint32_t part_node(GroupTree& tree, std::uint32_t parent, std::string_view part) {
  std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
  key.append(part.data(), part.size());
  auto made = tree.by_part.emplace(std::move(key), static_cast<std::uint32_t>(tree.nodes.size()));
  if (made.second) {
    tree.nodes.push_back({part, 0, {}});
    tree.nodes[parent].items.push_back(made.first->second | kGroupItem);
  }
  return made.first->second;
}

// The node of the test at `at`: its root, or the last part of its group path.
std::uint32_t test_node(GroupTree& tree, const IndexList& index, std::size_t at) {
  Root root = root_of(index, at);
  std::uint32_t group = at < index.groups.size() ? index.groups[at] : 0;
  if (group == 0) return root;
  auto found = tree.by_group.find(std::uint64_t{root} << 32 | group);
  if (found != tree.by_group.end()) return found->second;
  std::string_view path = pooled_name(index.pool, group - 1);
  std::uint32_t node = root;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string_view::npos ? path.size() : slash + 1;
    node = part_node(tree, node, path.substr(start, end - start));
    start = end;
  }
  tree.by_group.emplace(std::uint64_t{root} << 32 | group, node);
  return node;
}

GroupTree group_tree(const IndexList& index) {
  GroupTree tree;
  tree.nodes.resize(kRoots);
  tree.nodes[kCases].label = "Test Cases";
  tree.nodes[kSteps].label = "Test Steps";
  tree.nodes[kDefaults].label = "Defaults";
  for (std::size_t at = 0; at < index.size(); ++at) {
    std::uint32_t node = test_node(tree, index, at);
    tree.nodes[node].items.push_back(static_cast<std::uint32_t>(at));
    ++tree.nodes[node].count;
  }
  // A subgroup is made after its parent: its count is complete when it is
  // added to its parent's, from the last node back.
  for (std::size_t n = tree.nodes.size(); n-- > 0;) {
    for (std::uint32_t item : tree.nodes[n].items) {
      if ((item & kGroupItem) != 0) tree.nodes[n].count += tree.nodes[item & ~kGroupItem].count;
    }
  }
  return tree;
}

void open_group(Sink& out, const GroupNode& node, std::string& scratch) {
  put_bytes(out, "<li class=\"group\"><details open><summary><span class=\"group-name\">");
  put_escaped_name(out, scratch, node.label);
  put_bytes(out, "</span>");
  put_count(out, node.count);
}

// One root's tree, depth first without recursion: a path may have any
// number of parts.
void put_root(Sink& out, const IndexList& index, const GroupTree& tree, Root root,
              const std::vector<std::uint32_t>* pages) {
  std::string scratch;
  put_bytes(out, "<details open class=\"kind-group\"><summary>");
  put_bytes(out, tree.nodes[root].label);
  put_count(out, tree.nodes[root].count);
  struct Open {
    std::uint32_t node;
    std::size_t next;
  };
  std::vector<Open> open{{root, 0}};
  while (!open.empty()) {
    Open& top = open.back();
    const std::vector<std::uint32_t>& items = tree.nodes[top.node].items;
    if (top.next == items.size()) {
      open.pop_back();
      put_bytes(out, open.empty() ? "</ol>\n</details>\n" : "</ol>\n</details></li>\n");
      continue;
    }
    std::uint32_t item = items[top.next++];
    if ((item & kGroupItem) == 0) {
      put_item(out, index, item, scratch, pages);
      continue;
    }
    open_group(out, tree.nodes[item & ~kGroupItem], scratch);
    open.push_back({item & ~kGroupItem, 0});
  }
}

// The pages of one root's tree, as put_root lists the tree: a group that
// holds tests of its own gets the next page where its first test is
// listed, and each of its tests that page.
void number_root_pages(const GroupTree& tree, Root root, IndexPages& pages) {
  struct Open {
    std::uint32_t node;
    std::size_t next;
    std::uint32_t page;
  };
  std::vector<Open> open{{root, 0, 0}};
  while (!open.empty()) {
    Open& top = open.back();
    const std::vector<std::uint32_t>& items = tree.nodes[top.node].items;
    if (top.next == items.size()) {
      open.pop_back();
      continue;
    }
    std::uint32_t item = items[top.next++];
    if ((item & kGroupItem) != 0) {
      open.push_back({item & ~kGroupItem, 0, 0});
      continue;
    }
    if (top.page == 0) {
      pages.first_entries.push_back(item);
      top.page = static_cast<std::uint32_t>(pages.first_entries.size());
    }
    pages.of_entries[item] = top.page;
  }
}

}  // namespace

void put_index(Sink& out, const IndexList& index, const std::vector<std::uint32_t>* pages) {
  if (index.empty()) return;
  put_bytes(out, "<nav class=\"index\" aria-labelledby=\"index\">\n<h2 id=\"index\">Index</h2>\n");
  if (index.groups.empty()) {
    put_flat_index(out, index, pages);
  } else {
    GroupTree tree = group_tree(index);
    for (Root root : {kCases, kSteps, kDefaults}) {
      if (tree.nodes[root].count != 0) put_root(out, index, tree, root, pages);
    }
  }
  put_bytes(out, "</nav>\n");
}

IndexPages index_pages(const IndexList& index) {
  IndexPages pages;
  pages.of_entries.assign(index.size(), 0);
  GroupTree tree = group_tree(index);
  for (Root root : {kCases, kSteps, kDefaults}) number_root_pages(tree, root, pages);
  return pages;
}

}  // namespace kestrafon
