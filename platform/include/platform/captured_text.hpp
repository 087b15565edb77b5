// The bytes a child wrote to one output stream, kept in the storage they were read into.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace platform {

// Owns the captured bytes without copying them into a string at the end: a large capture is
// read straight into memory that then becomes this text. Read it through view().
class CapturedText {
  public:
    CapturedText() noexcept = default;
    CapturedText(CapturedText&& other) noexcept;
    CapturedText& operator=(CapturedText&& other) noexcept;
    CapturedText(const CapturedText&) = delete;
    CapturedText& operator=(const CapturedText&) = delete;
    ~CapturedText();

    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }
    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    // The searches callers use most, as on the view.
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept {
        return view().find(text, from);
    }

    friend bool operator==(const CapturedText& text, std::string_view other) noexcept {
        return text.view() == other;
    }
    friend std::ostream& operator<<(std::ostream& stream, const CapturedText& text);

  private:
    friend class CaptureStorage;
    void release() noexcept;
    void free_bytes() noexcept;  // each system's: the heap buffer, or the mapping

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // the length of the mapping when the bytes live in one, else 0
};

}  // namespace platform
