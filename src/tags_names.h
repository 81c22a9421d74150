// The names a tags file holds, by the rules kestrafon-html's links use, so
// that the name a user jumps to is the one the page links: a defined test
// name is its id text before its first "(", blanks trimmed; a local tree's
// name is the first word of its header text; a label is its text, blanks
// trimmed. "Blank" is a space or a tab.
#pragma once

#include <string_view>

namespace kestrafon {

// A space or a tab.
inline bool is_tags_blank(char c) {
  return c == ' ' || c == '\t';
}

// `s` without the blanks at its two ends.
std::string_view trim_tags_blanks(std::string_view s);

// The name of a test case, test step or default from its id text (as the
// walk hands it, normally ending with its LF): the text before its first
// "(", or the whole text without its line break, blanks trimmed
// ("TS_Connect" for "TS_Connect(lt: ISAP;\n").
std::string_view defined_name(std::string_view id_text);

// The first word of a text, blanks before it dropped: it ends at a blank, a
// control byte, DEL or one of ( ) [ ] , ;  ("LT_Retry" for
// "LT_Retry(count: INTEGER)\n"). The name of a local tree from its header.
std::string_view first_word(std::string_view text);

// The name of a label from its "$LabelId" text: blanks trimmed.
inline std::string_view label_name(std::string_view label) {
  return trim_tags_blanks(label);
}

// True when `name` holds a byte that neither tags format can hold: a
// control byte (below 0x20: tab, CR, LF and the others) or DEL.
bool holds_control_byte(std::string_view name);

}  // namespace kestrafon
