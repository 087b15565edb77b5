// Builds compiled terminfo files in memory so the reader's tests can shape every field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runner::testing {

// Slots of the standard capabilities that the tests use.
inline constexpr std::size_t kBoldSlot = 27;
inline constexpr std::size_t kSgr0Slot = 39;
inline constexpr std::size_t kSgrSlot = 131;
inline constexpr std::size_t kOpSlot = 297;
inline constexpr std::size_t kSetafSlot = 359;
inline constexpr std::size_t kSetabSlot = 360;
inline constexpr std::size_t kColorsSlot = 13;
inline constexpr std::size_t kAutoMarginSlot = 1;  // "am"

// Both markers pass through the same 16-bit or 32-bit writers as real values, so -1 ends up as
// bytes FF FF and -2 as FE FF in the 16-bit form.
inline constexpr std::int32_t kAbsent = -1;
inline constexpr std::int32_t kCancelled = -2;

// The setters return the builder so that calls can be chained, and tests may also assign the
// fields directly. Nothing is encoded until build(), which is const, so a changed copy or a second
// build() starts from the same plain values.
struct TerminfoBuilder {
    std::string names = "test-term|a terminal for tests";
    bool wide_numbers = false;  // the extended-number format with 32-bit numbers
    std::vector<std::int8_t> booleans;
    std::vector<std::int32_t> numbers;
    // An absent string gets offset -1 and no table bytes, while an empty string still gets a real
    // offset and a NUL of its own.
    std::vector<std::optional<std::string>> strings;  // nothing: absent
    bool extended = false;
    std::vector<std::pair<std::string, std::int8_t>> ext_booleans;
    std::vector<std::pair<std::string, std::int32_t>> ext_numbers;
    std::vector<std::pair<std::string, std::optional<std::string>>> ext_strings;

    // Growing fills the skipped slots with kAbsent: number(13, 8) on an empty builder makes 14
    // entries, of which 0 to 12 read as absent. Setting a slot again replaces its value.
    TerminfoBuilder& number(std::size_t slot, std::int32_t value) {
        if (numbers.size() <= slot) {
            numbers.resize(slot + 1, kAbsent);
        }
        numbers[slot] = value;
        return *this;
    }
    TerminfoBuilder& string(std::size_t slot, std::string value) {
        if (strings.size() <= slot) {
            strings.resize(slot + 1);
        }
        strings[slot] = std::move(value);
        return *this;
    }
    // Skipped flags become 0, which is plain false, unlike numbers, whose gaps are marked absent.
    TerminfoBuilder& flag(std::size_t slot, std::int8_t value = 1) {
        if (booleans.size() <= slot) {
            booleans.resize(slot + 1, 0);
        }
        booleans[slot] = value;
        return *this;
    }

    // A description with eight colours in the usual ANSI form.
    static TerminfoBuilder ansi(std::int32_t colors = 8) {
        TerminfoBuilder b;
        b.number(kColorsSlot, colors)
            .string(kSetafSlot, "\x1b[3%p1%dm")
            .string(kSetabSlot, "\x1b[4%p1%dm")
            .string(kSgr0Slot, "\x1b[0m");
        return b;
    }

    // Byte offset where the extended section starts (after the padding byte, if any).
    std::size_t legacy_size() const { return legacy().size(); }

    std::string build() const {
        std::string out = legacy();
        if (!extended) {
            return out;
        }
        // The extended header has to start at an even offset, so an odd-sized legacy part gets one
        // NUL first.
        pad(out);
        std::string table;
        std::vector<std::int32_t> value_offsets;
        std::size_t valid_values = 0;
        for (const auto& [name, value] : ext_strings) {
            if (value) {
                value_offsets.push_back(static_cast<std::int32_t>(table.size()));
                table += *value;
                table += '\0';
                ++valid_values;
            } else {
                value_offsets.push_back(kAbsent);
            }
        }
        std::vector<std::int32_t> name_offsets;
        std::string names_table;
        auto add_name = [&](const std::string& name) {
            // Name offsets count from the first name, not from the start of the combined table, so
            // they begin again at 0 even when string values come before the names.
            name_offsets.push_back(static_cast<std::int32_t>(names_table.size()));
            names_table += name;
            names_table += '\0';
        };
        // A name is tied to its value only by position. The names must therefore be added in the
        // order the values are written: booleans, numbers, strings.
        for (const auto& entry : ext_booleans) {
            add_name(entry.first);
        }
        for (const auto& entry : ext_numbers) {
            add_name(entry.first);
        }
        for (const auto& entry : ext_strings) {
            add_name(entry.first);
        }
        table += names_table;
        put16(out, ext_booleans.size());
        put16(out, ext_numbers.size());
        put16(out, ext_strings.size());
        // Absent strings own no table entry and are left out, but their names still count. With 2
        // booleans, 3 numbers and 3 strings, one of them absent, this is 2 + 8 = 10.
        put16(out, valid_values + name_offsets.size());
        put16(out, table.size());
        for (const auto& entry : ext_booleans) {
            out += static_cast<char>(entry.second);
        }
        // Booleans take one byte each, so an odd count would leave the numbers at an odd offset.
        pad(out);
        for (const auto& entry : ext_numbers) {
            put_number(out, entry.second);
        }
        for (auto offset : value_offsets) {
            put16(out, offset);
        }
        for (auto offset : name_offsets) {
            put16(out, offset);
        }
        out += table;
        return out;
    }

  private:
    template <typename Integer>
    static void put16(std::string& out, Integer value) {
        // The conversion keeps the low 16 bits without a range check: -1 becomes 0xFFFF, and 70000
        // would become 4464. Larger numbers need wide_numbers.
        auto v = static_cast<std::uint16_t>(value);
        out += static_cast<char>(v & 0xFFU);
        out += static_cast<char>(v >> 8U);
    }
    static void put32(std::string& out, std::int32_t value) {
        auto v = static_cast<std::uint32_t>(value);
        for (unsigned shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((v >> shift) & 0xFFU);
        }
    }
    static void pad(std::string& out) {
        if (out.size() % 2 != 0) {
            out += '\0';
        }
    }
    void put_number(std::string& out, std::int32_t value) const {
        if (wide_numbers) {
            put32(out, value);
        } else {
            put16(out, value);
        }
    }

    std::string legacy() const {
        std::string out;
        std::string table;
        std::vector<std::int32_t> offsets;
        for (const auto& value : strings) {
            if (value) {
                offsets.push_back(static_cast<std::int32_t>(table.size()));
                table += *value;
                table += '\0';
            } else {
                offsets.push_back(kAbsent);
            }
        }
        // The magic number tells the reader how wide the numbers are. It opens a 12-byte header of
        // six 16-bit fields, low byte first; tests patch these by offset, so their order matters.
        put16(out, wide_numbers ? 01036 : 0432);
        put16(out, names.size() + 1);
        put16(out, booleans.size());
        put16(out, numbers.size());
        put16(out, strings.size());
        put16(out, table.size());
        out += names;
        out += '\0';
        for (auto b : booleans) {
            out += static_cast<char>(b);
        }
        // With the default names and no booleans, 12 + 31 = 43 bytes are written here, so one NUL
        // moves the numbers to offset 44.
        pad(out);
        for (auto n : numbers) {
            put_number(out, n);
        }
        for (auto offset : offsets) {
            put16(out, offset);
        }
        out += table;
        return out;
    }
};

// Calls `visit(root, file)` for every compiled description in the installed database.
template <class Visit>
void for_each_installed_description(Visit visit) {
    namespace fs = std::filesystem;
    for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        std::error_code ec;
        // The error code overload makes a root that does not exist count as "not a directory"
        // instead of throwing.
        if (!fs::is_directory(root, ec)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
            // Descriptions sit in subdirectories of the root, so files lying directly in it are
            // passed over.
            if (entry.is_regular_file() && entry.path().parent_path() != root) {
                visit(root, entry.path());
            }
        }
    }
}

}  // namespace runner::testing
