/*
 * Keeps one argument's console text and frees its converted copy.
 */
#include "program_args.h"

#include <cstdlib>

namespace kestrafon {

// `converted` must stay declared before `text`: its null initializer runs first and would
// otherwise wipe the pointer stored here.
ConsoleName::ConsoleName(const PathChar* name) : text(console_form(name, converted)) {}

ConsoleName::~ConsoleName() {
  std::free(converted);
}

}  // namespace kestrafon
