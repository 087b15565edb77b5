// Capture storage on Windows: one heap buffer that doubles as it fills.
#include <cstdlib>

#include "capture_storage.hpp"

namespace platform {

void CapturedText::free_bytes() noexcept {
    std::free(data_);
}

void CaptureStorage::grow() {
    reserve_heap(capacity_ == 0 ? kFirstHeap : capacity_ * 2);
}

}  // namespace platform
