// Conversions between the program's UTF-8 and the Windows API's UTF-16, and error mapping.
#include "windows_text.hpp"

#include <windows.h>

#include <cstdint>

namespace platform::windows {
namespace {

[[noreturn]] void invalid_utf8() {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            "text is not valid UTF-8");
}

// Surrogate values are not refused: they take the three-byte branch, which narrow relies on for
// unpaired ones.
void put_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0U | (code_point >> 6U));
        out += static_cast<char>(0x80U | (code_point & 0x3FU));
    } else if (code_point < 0x10000) {
        // U+20AC gives 0xE2, 0x82, 0xAC: the top four bits, then two groups of six.
        out += static_cast<char>(0xE0U | (code_point >> 12U));
        out += static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (code_point & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (code_point >> 18U));
        out += static_cast<char>(0x80U | ((code_point >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (code_point & 0x3FU));
    }
}

}  // namespace

// Decodes one sequence per pass: the lead byte sets the length, the first payload bits and the
// smallest value allowed, then the continuation bytes add six bits each. Any malformed sequence
// throws, so no partial result is returned.
std::wstring widen(std::string_view utf8) {
    std::wstring out;
    // Enough for any input: a sequence never yields more units than it has bytes, as four bytes
    // become two units at most.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: 0xC0 0x80
        // decodes to 0, below 0x80, and is refused.
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code_point = lead;
        } else if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
            code_point = lead & 0x1FU;
            minimum = 0x80;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
            code_point = lead & 0x0FU;
            minimum = 0x800;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
            code_point = lead & 0x07U;
            minimum = 0x10000;
        } else {
            invalid_utf8();
        }
        // A sequence cut off by the end of the text must be caught before the loop below reads its
        // continuation bytes. As i is less than the size, the subtraction cannot wrap.
        if (utf8.size() - i < length) {
            invalid_utf8();
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0U) != 0x80U) {
                invalid_utf8();
            }
            code_point = (code_point << 6U) | (next & 0x3FU);
        }
        // Well-formed bits can still carry a forbidden value: an overlong form, one past the last
        // code point, or a surrogate, which UTF-8 may not encode.
        if (code_point < minimum || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            invalid_utf8();
        }
        if (code_point >= 0x10000) {
            // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00.
            code_point -= 0x10000;
            out += static_cast<wchar_t>(0xD800U + (code_point >> 10U));
            out += static_cast<wchar_t>(0xDC00U + (code_point & 0x3FFU));
        } else {
            out += static_cast<wchar_t>(code_point);
        }
        i += length;
    }
    return out;
}

std::string narrow(std::wstring_view utf16) {
    std::string out;
    // Only a starting size: a unit outside ASCII takes two or three bytes, so the string may still
    // grow.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(static_cast<std::uint16_t>(utf16[i]));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) {
            const auto next = static_cast<std::uint32_t>(static_cast<std::uint16_t>(utf16[i + 1]));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Reverses the split made in widen: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. The extra step of i skips the low surrogate, which would
                // otherwise be written a second time.
                put_utf8(out, 0x10000 + ((unit - 0xD800) << 10U) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached by ordinary units and by surrogates without a partner, including a high one at
        // the very end of the text.
        put_utf8(out, unit);
    }
    return out;
}

// Several codes share one portable error, so the exact Windows code is lost for those listed; an
// unlisted code keeps its number.
std::error_code error_from_windows(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return std::make_error_code(std::errc::executable_format_error);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::make_error_code(std::errc::not_enough_memory);
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
            return std::make_error_code(std::errc::invalid_argument);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_DIR_NOT_EMPTY:
            return std::make_error_code(std::errc::directory_not_empty);
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return std::make_error_code(std::errc::broken_pipe);
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

// The last error belongs to the calling thread and later API calls may overwrite it, so call this
// directly after the call that failed.
void throw_last_error(const std::string& what) {
    throw std::system_error(error_from_windows(GetLastError()), what);
}

}  // namespace platform::windows
