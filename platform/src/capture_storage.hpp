// Growing storage for one output stream of a child: what the reader thread reads into.
#pragma once

#include <cstddef>
#include <span>

#include "platform/captured_text.hpp"

namespace platform {

// Reads land straight in the storage, so every page of the output is faulted in once, by the
// read that fills it. Small outputs live in a heap buffer; a stream that grows past a few hundred
// KiB moves once into an anonymous mapping that doubles as it fills and is moved by the kernel,
// never copied, so the peak stays at about one copy of the output. (Huge pages and reads through
// a scratch buffer measured slower on the machines this was tuned on; see bench/README.md.)
class CaptureStorage {
  public:
    // Where the next read lands and at most how many bytes it may take.
    std::span<char> next_read();
    // A read put `count` bytes into the span the last next_read() returned.
    void commit(std::size_t count);
    // Forgets every byte kept so far and frees their memory.
    void clear() noexcept;
    // The bytes read so far, leaving the storage empty.
    CapturedText take() noexcept;

  private:
    // A stream's first heap buffer: most outputs fit in it.
    static constexpr std::size_t kFirstHeap = std::size_t{4} * 1024;

    // Each system's: room for at least one more byte.
    void grow();
    void reserve_heap(std::size_t capacity);
    void move_to_mapping(std::size_t capacity);

    CapturedText text_;
    std::size_t capacity_ = 0;
};

}  // namespace platform
