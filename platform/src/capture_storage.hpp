// Growing storage for one output stream of a child: what the reader thread reads into.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/captured_text.hpp"

namespace platform {

// Small outputs are read straight into a heap buffer. A stream that grows past a few hundred
// KiB moves once into a mapping backed by huge pages where the system offers them, which grows
// by doubling and is moved whole by the kernel, never copied. Reads then land in a scratch
// buffer that stays in cache and are copied on, so that the page faults on fresh memory happen
// outside the read, while the writer refills the pipe (a huge-page fault inside the read would
// hold the pipe for as long as it takes to clear two MiB). Past the first few hundred KiB every
// page of the output is faulted in once, and the peak stays at about one copy.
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
    void reserve_heap(std::size_t capacity);
    void move_to_mapping(std::size_t capacity);

    CapturedText text_;
    std::size_t capacity_ = 0;
    std::unique_ptr<char[]> scratch_;  // only once the bytes live in a mapping
};

}  // namespace platform
