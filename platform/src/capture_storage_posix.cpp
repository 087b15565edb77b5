// Capture storage on POSIX systems: a heap buffer for small outputs, a mapping for large ones.
#include "capture_storage.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

constexpr std::size_t largest_heap = std::size_t{256} * 1024;
constexpr std::size_t first_mapping = std::size_t{4} * 1024 * 1024;

}  // namespace

void CapturedText::free_bytes() noexcept {
    if (mapped_ != 0) {
        ::munmap(data_, mapped_);
    } else {
        std::free(data_);
    }
}

void CaptureStorage::grow() {
    if (capacity_ < largest_heap) {
        reserve_heap(capacity_ == 0 ? kFirstHeap : capacity_ * 2);
    } else {
        move_to_mapping(text_.mapped_ == 0 ? first_mapping : capacity_ * 2);
    }
}

void CaptureStorage::move_to_mapping(std::size_t capacity) {
    const bool first = text_.mapped_ == 0;
    // The kernel moves the pages of a mapping that grows; nothing is copied.
    void* const moved = first ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                              : ::mremap(text_.data_, text_.mapped_, capacity, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        throw std::bad_alloc();
    }
    if (first) {
        std::memcpy(moved, text_.data_, text_.size_);
        std::free(text_.data_);
    }
    text_.data_ = static_cast<char*>(moved);
    text_.mapped_ = capacity;
    capacity_ = capacity;
}

}  // namespace platform
