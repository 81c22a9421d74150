#include "row_model.h"

#include <algorithm>

namespace kestrafon {

void make_room(HeldText& held, std::size_t size, std::size_t keep) {
  std::size_t room = std::max<std::size_t>({size, 2 * held.room, 64});
  std::unique_ptr<char[]> bytes(new char[room]);
  if (keep != 0) std::copy(held.bytes.get(), held.bytes.get() + keep, bytes.get());
  held.bytes = std::move(bytes);
  held.room = room;
}

}  // namespace kestrafon
