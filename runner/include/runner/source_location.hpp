// Where a check was written. Uses std::source_location where the library has it and the
// compiler's builtins where it does not (clang with an older libstdc++, as in fuzzing builds).
#pragma once

#include <cstdint>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace runner {

class SourceLocation {
  public:
#if defined(__cpp_lib_source_location)
    static constexpr SourceLocation current(
        std::source_location location = std::source_location::current()) noexcept {
        return SourceLocation(location.file_name(), location.line(), location.column());
    }
#else
    static constexpr SourceLocation current(
        const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
        std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        return SourceLocation(file, line, column);
    }
#endif
    // A place in a file that declares tests without being compiled (a data file); `file` must
    // outlive every failure that names it.
    static constexpr SourceLocation in_file(const char* file, std::uint_least32_t line,
                                            std::uint_least32_t column) noexcept {
        return SourceLocation(file, line, column);
    }
    constexpr const char* file_name() const noexcept {
        return file_;
    }
    constexpr std::uint_least32_t line() const noexcept {
        return line_;
    }
    constexpr std::uint_least32_t column() const noexcept {
        return column_;
    }

  private:
    constexpr SourceLocation(const char* file, std::uint_least32_t line, std::uint_least32_t column)
        : file_(file), line_(line), column_(column) {}
    const char* file_;
    std::uint_least32_t line_;
    std::uint_least32_t column_;
};

}  // namespace runner
