/*
 * Makes random item ids and lets an allocator keep them unique within its own claimed set.
 */
#include "sim/items/item_instance_ids.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace quill::sim {

std::string ItemInstanceIds::generate() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("secure random source failed");
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "itm_";
  out.reserve(4 + 32);
  for (const unsigned char b : bytes) {
    // High half first, so byte 0xA7 becomes "a7" and 16 bytes give the 32 digits that isValid asks
    // for.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

std::string ItemInstanceIdAllocator::claim(const std::optional<std::string>& id) {
  // The insert both tests and claims, so it must come last: an invalid id never enters the set,
  // and a repeated one falls through to a fresh id.
  if (id && ItemInstanceIds::isValid(std::string_view(*id)) && _claimed.insert(*id).second) return *id;
  _changed = true;
  for (;;) {
    std::string fresh = ItemInstanceIds::generate();
    if (_claimed.insert(fresh).second) return fresh;
  }
}

}  // namespace quill::sim
