// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds.
#include "cli/siphash.hpp"

namespace runner {

namespace {

// `bits` must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

}  // namespace

// With both key halves zero the initial state is the constants alone.
SipHasher13::SipHasher13()
    : v0_(0x736f6d6570736575ULL),
      v1_(0x646f72616e646f6dULL),
      v2_(0x6c7967656e657261ULL),
      v3_(0x7465646279746573ULL) {}

// The block goes into v3 before the round and into v0 after it; `finish` repeats this pattern for
// the last block.
void SipHasher13::absorb(std::uint64_t block) {
    v3_ ^= block;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= block;
}

void SipHasher13::write(std::string_view bytes) {
    for (char c : bytes) {
        // The first byte lands lowest, so "ab" gives 0x6261. Without the cast to unsigned char, a
        // byte above 0x7F could sign-extend over the rest of the tail.
        tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * tail_size_);
        ++tail_size_;
        if (tail_size_ == 8) {
            absorb(tail_);
            tail_ = 0;
            tail_size_ = 0;
        }
    }
    length_ += bytes.size();
}

void SipHasher13::write_u64_le(std::uint64_t value) {
    char bytes[8];
    for (std::size_t i = 0; i < 8; ++i) {
        // Shifting takes the low byte first whatever the host's byte order: 0x0102 becomes 02 01
        // and six zero bytes.
        bytes[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
    }
    write(std::string_view(bytes, 8));
}

void SipHasher13::write_u8(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    write(std::string_view(&byte, 1));
}

std::uint64_t SipHasher13::finish() const {
    // Works on copies, so the hasher stays unchanged and can take more bytes afterwards.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // At most seven bytes are pending, which leaves the top byte free for the length modulo 256.
    // After "abc" alone the block is 0x0300000000636261.
    const std::uint64_t last = ((length_ & 0xFF) << 56) | tail_;
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
    SipHasher13 hasher;
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace runner
