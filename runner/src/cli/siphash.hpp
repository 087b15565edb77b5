// SipHash-1-3 with the all-zero key: the stable hash behind the seeded shuffle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runner {

// Feeds bytes in any number of pieces; the result depends only on the concatenation.
class SipHasher13 {
  public:
    SipHasher13();
    void write(std::string_view bytes);
    void write_u64_le(std::uint64_t value);
    void write_u8(std::uint8_t value);
    std::uint64_t finish() const;

  private:
    void absorb(std::uint64_t block);

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;     // pending bytes, little-endian
    std::size_t tail_size_ = 0;  // 0..7
    std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::string_view bytes);

}  // namespace runner
