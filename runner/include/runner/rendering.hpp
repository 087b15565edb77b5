// How a failed check shows a value: every value as what it is, never through a conversion to
// bool. A type of a test program becomes printable by a `debug_string` overload in its own
// namespace (found by argument) or by a {fmt} formatter; any other type fails to compile.
#pragma once

#include <fmt/format.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace runner {

// Raw bytes, rendered as a list of decimal byte values.
using Bytes = std::vector<unsigned char>;

// Raw bytes held elsewhere (a captured output, a file), compared and rendered like Bytes
// without copying them.
struct ByteView {
    std::string_view bytes;
    bool operator==(const ByteView&) const = default;
};

template <class T>
concept character = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

namespace detail {
std::string character_text(char32_t code, bool narrow);
std::string floating_text(double value);
std::string floating_text(float value);
std::string floating_text(long double value);
std::string pointer_text(std::uintptr_t address);
}  // namespace detail

// The runner's own renderings. Each takes exactly its type: nothing converts on the way in.
// Integers in decimal (std::uint8_t and signed char are numbers here, not characters).
template <std::integral T>
requires(!std::same_as<T, bool> && !character<T>) std::string debug_string(T value) {
    return std::to_string(value);
}
template <std::same_as<bool> T>
std::string debug_string(T value) {
    return value ? "true" : "false";
}
// A character in single quotes, escaped as in texts, with its code: 'a' (97).
template <character T>
std::string debug_string(T value) {
    if constexpr (std::same_as<T, char>) {
        return detail::character_text(static_cast<unsigned char>(value), true);
    } else {
        return detail::character_text(static_cast<char32_t>(value), false);
    }
}
// The shortest form that reads back as the same value: 0.30000000000000004, 1.0, inf, nan.
template <std::floating_point T>
std::string debug_string(T value) {
    return detail::floating_text(value);
}
// A byte sequence as "[1, 2, 3]". One whose list would be longer than a quarter of the output
// limit keeps the start and the end of the list, each within an eighth of the limit, and says
// between them how many bytes are not shown: "[97, 103, …, 10]" with "… 123 bytes not shown …".
std::string debug_string(const Bytes& bytes);
std::string debug_string(ByteView bytes);

// The bound, in bytes, on a test's captured output in the reports; 0: none. The entry point sets
// it from the environment before any test runs (default kDefaultOutputLimit).
inline constexpr std::size_t kDefaultOutputLimit = std::size_t{1} << 20;
void set_output_limit(std::size_t bytes);
std::size_t output_limit();
// A text is shown in double quotes with quotes, backslashes and control characters escaped.
std::string debug_string(std::string_view text);
inline std::string debug_string(const std::string& text) {
    return debug_string(std::string_view(text));
}
inline std::string debug_string(const char* text) {
    return text == nullptr ? "null" : debug_string(std::string_view(text));
}
// Texts of the other character types are shown as texts too, in UTF-8: UTF-8 code units as a
// narrow text is shown; UTF-16 and UTF-32 (and wide texts, in whichever the system uses) by their
// characters, with what is no character (a lone surrogate) as `\u{d800}`.
std::string debug_string(std::u8string_view text);
std::string debug_string(std::u16string_view text);
std::string debug_string(std::u32string_view text);
std::string debug_string(std::wstring_view text);

namespace detail {

template <class T>
concept has_debug_string = requires(const T& value) {
    { debug_string(value) } -> std::convertible_to<std::string>;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept tuple_like = requires {
    typename std::tuple_size<T>::type;
}
&&!std::ranges::range<T>;

// A range whose elements are of its own type (a path) is not shown element by element.
template <class T>
concept element_range = std::ranges::input_range<const T> &&
    !std::same_as<std::remove_cvref_t<std::ranges::range_value_t<const T>>, T>;

// A formatter of its own: {fmt} also formats types that merely convert to bool or int, which must
// not print as the number they convert to.
template <class T>
concept fmt_formattable =
    std::is_default_constructible_v<fmt::formatter<T, char>> && fmt::is_formattable<T>::value;

template <class T>
inline constexpr bool unprintable = false;

}  // namespace detail

// The rendering of any printable value, as a failed check shows it.
template <class T>
std::string rendering(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_array_v<U> && character<std::remove_cv_t<std::remove_extent_t<U>>>) {
        // A literal: the text up to its terminator.
        using Char = std::remove_cv_t<std::remove_extent_t<U>>;
        const std::basic_string_view<Char> whole(value, std::extent_v<U>);
        return debug_string(whole.substr(0, whole.find(Char{})));
    } else if constexpr (std::same_as<U, std::nullptr_t>) {
        return "null";
    } else if constexpr (std::same_as<U, std::nullopt_t>) {
        return "nullopt";
    } else if constexpr (std::is_pointer_v<U>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::same_as<Pointee, char>) {
            return debug_string(static_cast<const char*>(value));
        } else if constexpr (character<Pointee>) {
            return value == nullptr ? "null" : debug_string(std::basic_string_view<Pointee>(value));
        } else if (value == nullptr) {
            return "null";
        } else {
            return detail::pointer_text(reinterpret_cast<std::uintptr_t>(value));
        }
    } else if constexpr (std::same_as<U, std::filesystem::path>) {
        return debug_string(value.string());
    } else if constexpr (detail::has_debug_string<U>) {
        return debug_string(value);
    } else if constexpr (detail::is_optional<U>::value) {
        return value ? "optional(" + rendering(*value) + ")" : "nullopt";
    } else if constexpr (detail::element_range<U>) {
        std::string out = "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += rendering(element);
        }
        return out + "]";
    } else if constexpr (detail::tuple_like<U>) {
        return std::apply(
            [](const auto&... parts) {
                std::string out = "(";
                bool first = true;
                ((out += (first ? "" : ", ") + rendering(parts), first = false), ...);
                return out + ")";
            },
            value);
    } else if constexpr (detail::fmt_formattable<U>) {
        return fmt::format("{}", value);
    } else if constexpr (std::is_enum_v<U>) {
        // By value; an enumeration over a character type is a number too.
        using Underlying = std::underlying_type_t<U>;
        if constexpr (character<Underlying>) {
            return std::to_string(static_cast<std::int64_t>(value));
        } else {
            return debug_string(static_cast<Underlying>(value));
        }
    } else {
        static_assert(detail::unprintable<U>,
                      "runner cannot print this type in a failure message: give it a "
                      "`std::string debug_string(const T&)` in its own namespace or a "
                      "fmt::formatter<T>");
        return {};
    }
}

}  // namespace runner
