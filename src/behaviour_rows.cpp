#include "behaviour_rows.h"

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace kestrafon {

namespace {

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// atoi's reading of a number, with values beyond int saturated.
int parse_int_saturating(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate toward the limit of the sign; one past INT_MAX is INT_MIN's
  // magnitude, so it is kept apart.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
  std::int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return negative ? static_cast<int>(-value) : static_cast<int>(value);
}

}  // namespace

int indentation_level(std::string_view line) {
  std::size_t digits = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '[') {
      digits = i + 1;
    } else if (line[i] == ']') {
      if (digits == std::string_view::npos) return 0;
      return parse_int_saturating(line.substr(digits, i - digits));
    }
  }
  return 0;
}

std::string_view statement_text(std::string_view stripped_line) {
  std::size_t close = stripped_line.find(']');
  if (close != std::string_view::npos) return stripped_line.substr(close + 1);
  // An empty text stays in the line, at its end, like every other text.
  return stripped_line.substr(stripped_line.size() > 5 ? 5 : stripped_line.size());
}

void set_label(RowState& rows, std::string_view tagged, std::string* carry) {
  take_text(rows.label, strip_line_break(tagged.substr(9)), carry);
}

void take_text(std::string& to, std::string_view text, std::string* carry) {
  if (carry == nullptr || text.empty() || text.data() < carry->data() ||
      text.data() + text.size() > carry->data() + carry->size()) {
    to.clear();  // an append into the room it has is cheaper than an assign
    to.append(text);
    return;
  }
  const auto from = static_cast<std::size_t>(text.data() - carry->data());
  const std::size_t size = text.size();
  to = std::move(*carry);
  to.erase(0, from);
  to.resize(size);
  carry->clear();
}

std::string_view start_statement(RowState& rows, std::string_view line, std::string_view tagged) {
  ++rows.statement_number;
  rows.statement_open = true;
  std::string_view stripped = strip_line_break(tagged);
  rows.indent_level = indentation_level(line);
  return statement_text(stripped);
}

}  // namespace kestrafon
