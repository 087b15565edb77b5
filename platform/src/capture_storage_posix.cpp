// Capture storage on POSIX systems: a heap buffer for small outputs, a mapping for large ones.
#include "capture_storage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t first_heap = std::size_t{4} * 1024;
constexpr std::size_t largest_heap = std::size_t{256} * 1024;
constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;
constexpr std::size_t first_mapping = 2 * huge_page;
// The size of a pipe: a read returns no more, and a buffer this small stays in cache.
constexpr std::size_t scratch_size = std::size_t{64} * 1024;

// Address space of `size` bytes starting at a huge-page boundary, with no memory behind it yet.
char* aligned_reservation(std::size_t size) {
    void* const raw = ::mmap(nullptr, size + huge_page, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    char* const base = static_cast<char*>(raw);
    const std::size_t head =
        (huge_page - reinterpret_cast<std::uintptr_t>(base) % huge_page) % huge_page;
    if (head != 0) {
        ::munmap(base, head);
    }
    ::munmap(base + head + size, huge_page - head);
    return base + head;
}

}  // namespace

CapturedText::CapturedText(CapturedText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

CapturedText& CapturedText::operator=(CapturedText&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

CapturedText::~CapturedText() {
    release();
}

void CapturedText::release() noexcept {
    if (mapped_ != 0) {
        ::munmap(data_, mapped_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

std::ostream& operator<<(std::ostream& stream, const CapturedText& text) {
    return stream << text.view();
}

std::span<char> CaptureStorage::next_read() {
    if (text_.size_ == capacity_) {
        if (capacity_ < largest_heap) {
            reserve_heap(capacity_ == 0 ? first_heap : capacity_ * 2);
        } else {
            move_to_mapping(text_.mapped_ == 0 ? first_mapping : capacity_ * 2);
        }
    }
    const std::size_t room = capacity_ - text_.size_;
    if (scratch_) {
        return {scratch_.get(), std::min(room, scratch_size)};
    }
    return {text_.data_ + text_.size_, room};
}

void CaptureStorage::commit(std::size_t count) {
    if (scratch_) {
        std::memcpy(text_.data_ + text_.size_, scratch_.get(), count);
    }
    text_.size_ += count;
}

void CaptureStorage::clear() noexcept {
    text_.release();
    capacity_ = 0;
    scratch_.reset();
}

CapturedText CaptureStorage::take() noexcept {
    capacity_ = 0;
    scratch_.reset();
    return std::move(text_);
}

void CaptureStorage::reserve_heap(std::size_t capacity) {
    void* const grown = std::realloc(text_.data_, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    text_.data_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

void CaptureStorage::move_to_mapping(std::size_t capacity) {
    const bool first = text_.mapped_ == 0;
    std::unique_ptr<char[]> scratch;
    if (first) {
        scratch = std::make_unique_for_overwrite<char[]>(scratch_size);
    }
    char* const place = aligned_reservation(capacity);
    // Both places are aligned, so the kernel moves huge pages whole; nothing is copied.
    void* const moved = first ? ::mmap(place, capacity, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                              : ::mremap(text_.data_, text_.mapped_, capacity,
                                         MREMAP_MAYMOVE | MREMAP_FIXED, place);
    if (moved == MAP_FAILED) {
        ::munmap(place, capacity);
        throw std::bad_alloc();
    }
    // Where the system offers no huge pages this changes nothing.
    ::madvise(moved, capacity, MADV_HUGEPAGE);
    if (first) {
        std::memcpy(moved, text_.data_, text_.size_);
        std::free(text_.data_);
        scratch_ = std::move(scratch);
    }
    text_.data_ = static_cast<char*>(moved);
    text_.mapped_ = capacity;
    capacity_ = capacity;
}

}  // namespace platform
