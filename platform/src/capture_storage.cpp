// Captured text and its storage: what every system shares. How the bytes are released and how
// the storage grows is in capture_storage_<system>.cpp.
#include <cstdlib>
#include <new>
#include <ostream>
#include <utility>

#include "capture_storage.hpp"

namespace platform {

// Hands the bytes of a captured stream from a growing buffer to a single owner. A reader repeats
// next_read and commit, then calls take to move the text out or clear to drop it. CapturedText
// owns its memory and can be moved from, which leaves the source empty so that the bytes are
// released once.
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
    free_bytes();
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

std::ostream& operator<<(std::ostream& stream, const CapturedText& text) {
    return stream << text.view();
}

std::span<char> CaptureStorage::next_read() {
    // Growing only when full keeps the span from being empty: with 4096 of 4096 bytes used,
    // doubling to 8192 offers another 4096.
    if (text_.size_ == capacity_) {
        grow();
    }
    return {text_.data_ + text_.size_, capacity_ - text_.size_};
}

void CaptureStorage::commit(std::size_t count) {
    text_.size_ += count;
}

void CaptureStorage::clear() noexcept {
    text_.release();
    capacity_ = 0;
}

CapturedText CaptureStorage::take() noexcept {
    // Goes to zero together with the moved-out text, so that the next read grows a new buffer.
    capacity_ = 0;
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

}  // namespace platform
