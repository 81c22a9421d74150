/*
 * Holds the parts of the row model that depend on no renderer: growing a held text's buffer,
 * trimming blanks, and filling a Heading from tagged lines. end_heading_text tries the tags in
 * turn through after_tag, and shares add_free_text and add_defaults_ref with the header's
 * templates. The views handed back point into the caller's text, while the Heading keeps copies.
 */
#include "row_model.h"

#include <algorithm>

namespace kestrafon {

void make_room(HeldText& held, std::size_t size, std::size_t keep) {
  // At least doubling keeps repeated appends cheap: from a room of 64, a need of 65 gives 128 and
  // a need of 200 gives 200.
  std::size_t room = std::max<std::size_t>({size, 2 * held.room, 64});
  std::unique_ptr<char[]> bytes(new char[room]);
  // The kept bytes must be copied before the move below frees the old buffer.
  if (keep != 0) std::copy(held.bytes.get(), held.bytes.get() + keep, bytes.get());
  held.bytes = std::move(bytes);
  held.room = room;
}

std::string_view trim_blank_ends(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

namespace {

// The text after `tag` at the start of `tagged`, when `tagged` begins with
// it as a whole tag.
bool after_tag(std::string_view tagged, std::string_view tag, std::string_view& rest) {
  if (tagged.substr(0, tag.size()) != tag) return false;
  rest = tagged.substr(tag.size());
  // The tag must end at a blank or the end of the text, so "$DefaultsRefs" fails; `rest` has
  // changed by then, and means something only on true.
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return false;
  rest = trim_blank_ends(rest);
  return true;
}

}  // namespace

bool heading_group(std::string_view tagged, std::string_view& group) {
  return after_tag(tagged, "$TestGroupRef", group) ||
         after_tag(tagged, "$TestStepGroupRef", group) ||
         after_tag(tagged, "$DefaultGroupRef", group);
}

bool heading_defaults_ref(std::string_view tagged, std::string_view& text) {
  return after_tag(tagged, "$DefaultsRef", text);
}

void end_heading_text(Heading& heading, std::string_view tagged) {
  std::string_view rest;
  if (heading_group(tagged, rest)) {
    heading.group.assign(rest.data(), rest.size());
  } else if (after_tag(tagged, "$DefaultsRef", rest)) {
    add_defaults_ref(heading, rest);
  } else if (after_tag(tagged, "$TestPurpose", rest)) {
    add_free_text(heading, FreeTextTag::purpose, rest);
    heading.in_purpose = false;  // the walk takes the block's last line whole
  } else if (after_tag(tagged, "$Objective", rest)) {
    add_free_text(heading, FreeTextTag::objective, rest);
    heading.in_purpose = false;
  }
}

void add_free_text(Heading& heading, FreeTextTag tag, std::string_view text) {
  // A default table takes an objective whatever its kind.
  bool own = tag == FreeTextTag::purpose
                 ? (!heading.is_default && heading.kind == TestKind::test_case)
                 : (heading.is_default || heading.kind == TestKind::test_step);
  if (!own || !heading.purpose.empty()) return;
  // Set even when the text is blank, so that the indented lines after it can still supply the
  // purpose.
  heading.in_purpose = true;
  text = trim_blank_ends(text);
  heading.purpose.assign(text.data(), text.size());
}

void add_defaults_ref(Heading& heading, std::string_view text) {
  text = trim_blank_ends(text);
  // A blank reference would leave a stray comma in the list.
  if (text.empty()) return;
  if (!heading.defaults.empty()) heading.defaults += ", ";
  heading.defaults.append(text.data(), text.size());
}

}  // namespace kestrafon
