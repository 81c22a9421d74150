/*
 * Runs the passes over a suite and joins their results. The lines before "$DynamicPart" give the
 * title, a walk with a FirstPass gives names and findings, and the same walk with an HtmlPage
 * writes the page. The in-memory functions show the order needed: facts complete first, then
 * begin, convert, end, flush. Each pass has its own reader, as each starts from the suite's first
 * byte.
 */
#include "html_conversion.h"

#include "html_first_pass.h"
#include "html_split.h"
#include "html_text.h"

namespace kestrafon {

namespace {

// "$SuiteId" followed by a blank or the end of its line, not a longer tag.
bool is_suite_id_line(std::string_view t) {
  // The tag is 8 bytes, so t[8] is the first byte after it: "$SuiteId x" passes and "$SuiteIds"
  // does not. The size test comes first because a last line may end right at the tag.
  return has_tag(t, "$SuiteId") && (t.size() == 8 || is_blank(t[8]) || t[8] == '\n');
}

}  // namespace

bool read_suite_facts(LineReader& input, SuiteFacts& facts) {
  std::string_view line;
  for (;;) {
    ReadStatus status = read_line(input, line);
    if (status == ReadStatus::parts) {
      // A line longer than what is left of the block: only a title line is
      // gathered whole, the blanks in front of a tag do not matter here.
      status = read_line_in_parts(input, line, false);
      if (status == ReadStatus::parts && input.head_only && has_tag(line, "$SuiteId")) {
        // The outcome replaces `status`, so a read that fails while the title is gathered still
        // reaches the error check below.
        status = complete_line(input, line);
      }
    }
    if (status == ReadStatus::error) return false;
    if (status == ReadStatus::end) return true;
    std::string_view t = tag_view(line);
    if (tag_letter(t) == 'D' && has_tag(t, "$DynamicPart")) return true;
    // Once a title is held, later "$SuiteId" lines are passed over, but reading goes on to
    // "$DynamicPart" or the end.
    if (!facts.has_title && tag_letter(t) == 'S' && is_suite_id_line(t)) {
      std::string_view title = trim_blanks(strip_line_break(t.substr(8)));
      if (title.empty()) continue;  // an empty title says nothing: the next one may
      facts.has_title = true;
      facts.title.assign(title);
    }
  }
}

bool collect_names(LineReader& input, SuiteNames& names, PageFindings& findings, bool for_split) {
  FirstPass first;
  first.keep_entry_elements = for_split;
  // On failure `names` and `findings` are left as the caller gave them.
  if (convert_dynamic_part(input, first) != ScanResult::done) return false;
  names = std::move(first.names.names);
  // Runs on the complete names, since an attach may name something that comes later in the suite.
  resolve_attaches(names);
  findings = finish_findings(first);
  return true;
}

bool collect_names(LineReader& input, SuiteNames& names) {
  PageFindings findings;
  return collect_names(input, names, findings);
}

std::string page_title(const SuiteFacts& facts, std::string_view file_name) {
  return facts.has_title ? escaped(facts.title) : escaped_name(file_name);
}

ScanResult convert_to_page(LineReader& input, HtmlPage& page) {
  return convert_dynamic_part(input, page);
}

PageInMemory page_in_memory(std::string_view suite, std::string_view file_name,
                            std::size_t block_size, std::size_t buffer_size) {
  PageInMemory result;
  SuiteFacts facts;
  // A reader is used up by its pass, hence three over the same bytes.
  LineReader title = reader_from_memory(suite, block_size);
  LineReader names = reader_from_memory(suite, block_size);
  LineReader second = reader_from_memory(suite, block_size);
  HtmlPage page = page_to_memory(result.page, buffer_size);
  if (title.block == nullptr || names.block == nullptr || second.block == nullptr ||
      !page_ready(page)) {
    result.ready = false;
    return result;
  }
  read_suite_facts(title, facts);
  collect_names(names, facts.names, facts.findings);
  // The page is given the addresses of the names and findings, so `facts` must outlive every call
  // on `page`.
  begin_page(page, page_title(facts, file_name), &facts.names, &facts.findings);
  result.result = convert_to_page(second, page);
  end_page(page);
  flush_page(page);
  result.has_tests = page_has_tests(page);
  return result;
}

namespace {

bool point_to_string(void* context, Sink& out, std::uint32_t page) {
  // `page` indexes the vector unchecked, so the vector must already hold all pages. Resizing it
  // later would leave the sink with a dangling pointer.
  out.memory = &(*static_cast<std::vector<std::string>*>(context))[page];
  return true;
}

}  // namespace

SplitInMemory split_in_memory(std::string_view suite, std::string_view file_name,
                              std::size_t buffer_size) {
  SplitInMemory result;
  SuiteFacts facts;
  LineReader title = reader_from_memory(suite);
  LineReader names = reader_from_memory(suite);
  LineReader second = reader_from_memory(suite);
  if (title.block == nullptr || names.block == nullptr || second.block == nullptr) {
    result.ready = false;
    return result;
  }
  read_suite_facts(title, facts);
  // The last argument keeps the heading elements that plan_split needs to place the findings.
  collect_names(names, facts.names, facts.findings, true);
  const SplitPlan plan = plan_split(facts.names, facts.findings);
  // Sized once, before any sink points at an element.
  result.pages.resize(plan.pages);
  HtmlPage page = page_to_memory(result.pages[0], buffer_size);
  if (!page_ready(page)) {
    result.ready = false;
    return result;
  }
  SplitOutput split;
  split.plan = &plan;
  split.point_to = point_to_string;
  split.context = &result.pages;
  begin_split_pages(page, split, page_title(facts, file_name), facts.names, facts.findings);
  result.result = convert_to_page(second, page);
  end_split_pages(page);
  flush_page(page);
  result.has_tests = page_has_tests(page);
  return result;
}

}  // namespace kestrafon
