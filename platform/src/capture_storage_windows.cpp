// Capture storage on Windows: one heap buffer that doubles as it fills.
#include <cstdlib>

#include "capture_storage.hpp"

namespace platform {
void CapturedText::release() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

std::span<char> CaptureStorage::next_read() {
    if (text_.size_ == capacity_) {
        reserve_heap(capacity_ == 0 ? kFirstHeap : capacity_ * 2);
    }
    return {text_.data_ + text_.size_, capacity_ - text_.size_};
}

}  // namespace platform
