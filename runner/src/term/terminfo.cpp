// Reads compiled terminfo descriptions and finds them in the database directories.
#include "term/terminfo.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/file.hpp"
#include "platform/path_text.hpp"

namespace runner {
namespace {

// A capability name held in place: a table of pointers would be relocated at every start of the
// program, a listing's included.
struct CapabilityName {
    // From the name's literal: a name longer than the room does not compile.
    template <std::size_t Size>
    consteval CapabilityName(const char (&name)[Size]) {  // implicit: the tables list literals
        // Size counts the literal's terminating NUL, so the nine bytes of room hold names of up to
        // eight characters.
        static_assert(Size <= sizeof(text), "a capability name longer than any in the tables");
        for (std::size_t i = 0; i < Size; ++i) {
            text[i] = name[i];
        }
    }
    // The array decays to a pointer, so the view ends at the first NUL and the unused tail of a
    // short name is not part of it.
    constexpr std::string_view view() const { return text; }

    // Zeroed first, because the constructor writes only Size bytes and a constant needs every byte
    // set.
    char text[9]{};
};

// Capability names in the order of their slots in a compiled file.
// clang-format off
constexpr std::array<CapabilityName, 44> kBooleanNames{"bw", "am", "xsb", "xhp", "xenl", "eo", "gn", "hc", "km", "hs", "in", "da", "db", "mir", "msgr", "os", "eslok", "xt", "hz", "ul", "xon", "nxon", "mc5i", "chts", "nrrmc", "npc", "ndscr", "ccc", "bce", "hls", "xhpa", "crxm", "daisy", "xvpa", "sam", "cpix", "lpix", "OTbs", "OTns", "OTnc", "OTMT", "OTNL", "OTpt", "OTxr"};
// The index is the slot number in the file, so a name inserted or dropped in the middle would
// mislabel every later value. Counting from 0, "colors" is slot 13. The declared size pins the
// count: one name too many or too few does not compile, since CapabilityName has no default
// constructor.
constexpr std::array<CapabilityName, 39> kNumberNames{"cols", "it", "lines", "lm", "xmc", "pb", "vt", "wsl", "nlab", "lh", "lw", "ma", "wnum", "colors", "pairs", "ncv", "bufsz", "spinv", "spinh", "maddr", "mjump", "mcs", "mls", "npins", "orc", "orl", "orhi", "orvi", "cps", "widcs", "btns", "bitwin", "bitype", "OTug", "OTdC", "OTdN", "OTdB", "OTdT", "OTkn"};
// The order is the file's and follows no sorting: "kf10" stands between "kf1" and "kf2". Tidying
// the list would attach strings to the wrong keys.
constexpr std::array<CapabilityName, 414> kStringNames{"cbt", "bel", "cr", "csr", "tbc", "clear", "el", "ed", "hpa", "cmdch", "cup", "cud1", "home", "civis", "cub1", "mrcup", "cnorm", "cuf1", "ll", "cuu1", "cvvis", "dch1", "dl1", "dsl", "hd", "smacs", "blink", "bold", "smcup", "smdc", "dim", "smir", "invis", "prot", "rev", "smso", "smul", "ech", "rmacs", "sgr0", "rmcup", "rmdc", "rmir", "rmso", "rmul", "flash", "ff", "fsl", "is1", "is2", "is3", "if", "ich1", "il1", "ip", "kbs", "ktbc", "kclr", "kctab", "kdch1", "kdl1", "kcud1", "krmir", "kel", "ked", "kf0", "kf1", "kf10", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "khome", "kich1", "kil1", "kcub1", "kll", "knp", "kpp", "kcuf1", "kind", "kri", "khts", "kcuu1", "rmkx", "smkx", "lf0", "lf1", "lf10", "lf2", "lf3", "lf4", "lf5", "lf6", "lf7", "lf8", "lf9", "rmm", "smm", "nel", "pad", "dch", "dl", "cud", "ich", "indn", "il", "cub", "cuf", "rin", "cuu", "pfkey", "pfloc", "pfx", "mc0", "mc4", "mc5", "rep", "rs1", "rs2", "rs3", "rf", "rc", "vpa", "sc", "ind", "ri", "sgr", "hts", "wind", "ht", "tsl", "uc", "hu", "iprog", "ka1", "ka3", "kb2", "kc1", "kc3", "mc5p", "rmp", "acsc", "pln", "kcbt", "smxon", "rmxon", "smam", "rmam", "xonc", "xoffc", "enacs", "smln", "rmln", "kbeg", "kcan", "kclo", "kcmd", "kcpy", "kcrt", "kend", "kent", "kext", "kfnd", "khlp", "kmrk", "kmsg", "kmov", "knxt", "kopn", "kopt", "kprv", "kprt", "krdo", "kref", "krfr", "krpl", "krst", "kres", "ksav", "kspd", "kund", "kBEG", "kCAN", "kCMD", "kCPY", "kCRT", "kDC", "kDL", "kslt", "kEND", "kEOL", "kEXT", "kFND", "kHLP", "kHOM", "kIC", "kLFT", "kMSG", "kMOV", "kNXT", "kOPT", "kPRV", "kPRT", "kRDO", "kRPL", "kRIT", "kRES", "kSAV", "kSPD", "kUND", "rfi", "kf11", "kf12", "kf13", "kf14", "kf15", "kf16", "kf17", "kf18", "kf19", "kf20", "kf21", "kf22", "kf23", "kf24", "kf25", "kf26", "kf27", "kf28", "kf29", "kf30", "kf31", "kf32", "kf33", "kf34", "kf35", "kf36", "kf37", "kf38", "kf39", "kf40", "kf41", "kf42", "kf43", "kf44", "kf45", "kf46", "kf47", "kf48", "kf49", "kf50", "kf51", "kf52", "kf53", "kf54", "kf55", "kf56", "kf57", "kf58", "kf59", "kf60", "kf61", "kf62", "kf63", "el1", "mgc", "smgl", "smgr", "fln", "sclk", "dclk", "rmclk", "cwin", "wingo", "hup", "dial", "qdial", "tone", "pulse", "hook", "pause", "wait", "u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "op", "oc", "initc", "initp", "scp", "setf", "setb", "cpi", "lpi", "chr", "cvr", "defc", "swidm", "sdrfq", "sitm", "slm", "smicm", "snlq", "snrmq", "sshm", "ssubm", "ssupm", "sum", "rwidm", "ritm", "rlm", "rmicm", "rshm", "rsubm", "rsupm", "rum", "mhpa", "mcud1", "mcub1", "mcuf1", "mvpa", "mcuu1", "porder", "mcud", "mcub", "mcuf", "mcuu", "scs", "smgb", "smgbp", "smglp", "smgrp", "smgt", "smgtp", "sbim", "scsd", "rbim", "rcsd", "subcs", "supcs", "docr", "zerom", "csnm", "kmous", "minfo", "reqmp", "getm", "setaf", "setab", "pfxl", "devt", "csin", "s0ds", "s1ds", "s2ds", "s3ds", "smglr", "smgtb", "birep", "binel", "bicr", "colornm", "defbi", "endbi", "setcolor", "slines", "dispc", "smpch", "rmpch", "smsc", "rmsc", "pctrm", "scesc", "scesa", "ehhlm", "elhlm", "elohlm", "erhlm", "ethlm", "evhlm", "sgr1", "slength", "OTi2", "OTrs", "OTnl", "OTbc", "OTko", "OTma", "OTG2", "OTG3", "OTG1", "OTG4", "OTGR", "OTGL", "OTGU", "OTGD", "OTGH", "OTGV", "OTGC", "meml", "memu", "box1"};
// clang-format on

constexpr std::uint16_t kLegacyMagic = 0432;
// Files store the low byte first, so this format begins with the bytes 0x1E 0x02 and the legacy
// one with 0x1A 0x01.
constexpr std::uint16_t kExtendedNumberMagic = 01036;

// A bounds-checked cursor over the file; every read past the end is a format error.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }
    // Cannot wrap below zero, because take() and align_even() never move pos_ past the end.
    std::size_t remaining() const { return bytes_.size() - pos_; }

    std::string_view take(std::size_t count) {
        // Compared with what is left rather than as pos_ + count, so the check itself cannot
        // overflow. A failed take leaves the cursor where it was.
        if (count > remaining()) {
            throw TerminfoFormatError("terminfo file is truncated");
        }
        auto part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }

    std::int16_t read_i16() {
        auto b = take(2);
        // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended over the
        // other one. Bytes 0x2C 0x01 give 300, and 0xFF 0xFF give 65535, which the return turns
        // into -1.
        auto value = static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) |
                                                static_cast<unsigned char>(b[1]) << 8U);
        return static_cast<std::int16_t>(value);
    }

    std::int32_t read_i32() {
        auto b = take(4);
        std::uint32_t value = 0;
        // Runs from the last byte to the first, since the highest comes last in the file: 00 01 00
        // 00 gives 256. The test decrements after comparing, so the unsigned index stops cleanly
        // after 0.
        for (std::size_t i = 4; i-- > 0;) {
            value = value << 8U | static_cast<unsigned char>(b[i]);
        }
        return static_cast<std::int32_t>(value);
    }

    // A count or size field: negative values make no sense anywhere in the header.
    std::size_t read_count() {
        // A count is therefore at most 32767, and sums of a few of them cannot overflow a size_t.
        auto value = read_i16();
        if (value < 0) {
            throw TerminfoFormatError("terminfo file has a negative section size");
        }
        return static_cast<std::size_t>(value);
    }

    // Sections holding 16- or 32-bit values start on an even offset.
    void align_even() {
        // The offset is counted from the start of the file, not of the section. At the end of the
        // file nothing is skipped, so a description that ends on an odd offset is no error here.
        if (pos_ % 2 != 0 && remaining() > 0) {
            ++pos_;
        }
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// A NUL-terminated string starting at `offset` inside `table`.
std::string string_at(std::string_view table, std::size_t offset) {
    // An offset equal to the size is refused too, which also covers an empty table.
    if (offset >= table.size()) {
        throw TerminfoFormatError("terminfo string offset is out of range");
    }
    // The search starts at the offset itself, so an offset that points at a NUL yields an empty
    // string, which is a present value and not an absent one. Several offsets may share the tail
    // of one string.
    auto end = table.find('\0', offset);
    if (end == std::string_view::npos) {
        throw TerminfoFormatError("terminfo string is not terminated");
    }
    return std::string(table.substr(offset, end - offset));
}

// Offsets of -1 (absent) and -2 (cancelled) and any other negative value name no string.
std::optional<std::size_t> string_offset(std::int16_t raw) {
    if (raw < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(raw);
}

// Splits at each bar: "xterm|X terminal" gives two names. The result has at least one element,
// since an empty line gives one empty name.
std::vector<std::string> split_names(std::string_view line) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        auto bar = line.find('|', start);
        // Without a further bar, bar - start is far larger than the line and substr cuts it to the
        // rest.
        names.emplace_back(line.substr(start, bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    return names;
}

// Reads the section in file order: five counts, flags, numbers, value offsets, name offsets, then
// the table they point into. Nothing is stored in desc until the whole section has been taken,
// because the names can only be located after the string values.
void parse_extended_section(ByteReader& in, bool wide_numbers, TerminfoDescription& desc) {
    auto bool_count = in.read_count();
    auto number_count = in.read_count();
    auto string_count = in.read_count();
    in.read_count();  // item count in the table: implied by the offsets that follow
    auto table_size = in.read_count();

    auto bools = in.take(bool_count);
    in.align_even();
    std::vector<std::int32_t> numbers;
    for (std::size_t i = 0; i < number_count; ++i) {
        // A 16-bit value is widened with its sign, so -1 and -2 stay negative and are recognised
        // as missing below.
        numbers.push_back(wide_numbers ? in.read_i32() : in.read_i16());
    }
    std::vector<std::optional<std::size_t>> value_offsets;
    for (std::size_t i = 0; i < string_count; ++i) {
        value_offsets.push_back(string_offset(in.read_i16()));
    }
    std::vector<std::size_t> name_offsets;
    // Every capability has a name, in the order flags, numbers, strings; the single slot counter
    // below relies on that order.
    for (std::size_t i = 0; i < bool_count + number_count + string_count; ++i) {
        auto offset = string_offset(in.read_i16());
        if (!offset) {
            throw TerminfoFormatError("terminfo extended capability has no name");
        }
        name_offsets.push_back(*offset);
    }
    auto table = in.take(table_size);

    // The names follow the last value in the table, and their offsets count from there.
    std::vector<std::optional<std::string>> values;
    // Stays 0 when no string capability has a value; the names then begin at the start of the
    // table.
    std::size_t names_start = 0;
    for (const auto& offset : value_offsets) {
        if (!offset) {
            values.emplace_back();
            continue;
        }
        values.push_back(string_at(table, *offset));
        // The 1 is for the value's NUL. With "ab" at 0 and "c" at 3 the ends are 3 and 5, so the
        // names start at 5. The maximum is needed because offsets need not ascend. string_at has
        // found each NUL inside the table, so the result never exceeds the table's size and substr
        // cannot throw.
        names_start = std::max(names_start, *offset + values.back()->size() + 1);
    }
    auto names_table = table.substr(names_start);
    std::size_t slot = 0;
    for (std::size_t i = 0; i < bool_count; ++i, ++slot) {
        auto name = string_at(names_table, name_offsets[slot]);
        // Read as signed, because 0xFF and 0xFE mean absent and cancelled and would count as true
        // where plain char is unsigned.
        if (static_cast<signed char>(bools[i]) > 0) {
            // An extended capability replaces a standard one of the same name, and a missing or
            // cancelled one removes it.
            desc.booleans.insert_or_assign(std::move(name), true);
        } else {
            desc.booleans.erase(name);
        }
    }
    for (std::size_t i = 0; i < number_count; ++i, ++slot) {
        auto name = string_at(names_table, name_offsets[slot]);
        if (numbers[i] >= 0) {
            desc.numbers.insert_or_assign(std::move(name), numbers[i]);
        } else {
            desc.numbers.erase(name);
        }
    }
    for (std::size_t i = 0; i < string_count; ++i, ++slot) {
        auto name = string_at(names_table, name_offsets[slot]);
        if (values[i]) {
            // Each value belongs to one slot, so it can be moved out.
            desc.strings.insert_or_assign(std::move(name), std::move(*values[i]));
        } else {
            desc.strings.erase(name);
        }
    }
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    // Close-on-exec ("e"), as every file the runner opens.
    const platform::FilePtr file(platform::open_file(path, "rbe"));
    if (!file) {
        return std::nullopt;
    }
    // One byte more than the limit, so an oversized file shows itself by filling the buffer: 32768
    // bytes pass, 32769 are refused, and the file's size is never asked for.
    std::string data(kMaxTerminfoFileSize + 1, '\0');
    const std::size_t got = std::fread(data.data(), 1, data.size(), file.get());
    // fread returns a short count both at the end of the file and on an error; only this tells
    // them apart.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    if (got > kMaxTerminfoFileSize) {
        return std::nullopt;
    }
    // Drops the unused zeros, which parse_terminfo would otherwise take for an extended section
    // after the string table.
    data.resize(got);
    return data;
}

// A name that would leave the database directory, or could not name a file at all.
bool usable_terminal_name(std::string_view term) {
    // The check for an empty name comes before find_terminfo_file reads the first character. The
    // backslash is refused on every system, though it separates directories only on Windows.
    return !term.empty() && term.find('/') == std::string_view::npos &&
           term.find('\\') == std::string_view::npos && term.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::int32_t> TerminfoDescription::number(std::string_view name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The pointer leads into the map and holds only while this description lives and keeps the entry.
const std::string* TerminfoDescription::string(std::string_view name) const {
    auto it = strings.find(name);
    return it == strings.end() ? nullptr : &it->second;
}

TerminfoDescription parse_terminfo(std::string_view bytes) {
    ByteReader in(bytes);
    auto magic = static_cast<std::uint16_t>(in.read_i16());
    if (magic != kLegacyMagic && magic != kExtendedNumberMagic) {
        throw TerminfoFormatError("not a compiled terminfo file");
    }
    bool wide_numbers = magic == kExtendedNumberMagic;
    auto names_size = in.read_count();
    auto bool_count = in.read_count();
    auto number_count = in.read_count();
    auto string_count = in.read_count();
    auto table_size = in.read_count();

    TerminfoDescription desc;
    // The section may hold more after its first NUL; only the part before it is split into names.
    auto names = in.take(names_size);
    auto nul = names.find('\0');
    if (nul == std::string_view::npos) {
        throw TerminfoFormatError("terminfo names are not terminated");
    }
    desc.names = split_names(names.substr(0, nul));

    // Takes all the flags the header counts, even beyond the known names, so that the next section
    // starts at the right place.
    auto bools = in.take(bool_count);
    for (std::size_t i = 0; i < bools.size() && i < kBooleanNames.size(); ++i) {
        if (static_cast<signed char>(bools[i]) > 0) {
            // Only true flags are stored, since has_flag() tests for presence and not for the
            // value.
            desc.booleans.emplace(kBooleanNames[i].view(), true);
        }
    }
    // The header takes 12 bytes; with 20 bytes of names and 37 flags the cursor stands at 69 and
    // moves to 70.
    in.align_even();
    for (std::size_t i = 0; i < number_count; ++i) {
        // Read before the slot is checked, so that numbers beyond the known names still move the
        // cursor.
        std::int32_t value = wide_numbers ? in.read_i32() : in.read_i16();
        if (value >= 0 && i < kNumberNames.size()) {
            desc.numbers.emplace(kNumberNames[i].view(), value);
        }
    }
    std::vector<std::optional<std::size_t>> offsets;
    for (std::size_t i = 0; i < string_count; ++i) {
        offsets.push_back(string_offset(in.read_i16()));
    }
    auto table = in.take(table_size);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i]) {
            // Resolved even for a slot without a known name, so a bad offset there refuses the
            // file as well.
            auto value = string_at(table, *offsets[i]);
            if (i < kStringNames.size()) {
                desc.strings.emplace(kStringNames[i].view(), std::move(value));
            }
        }
    }

    // An odd-sized string table is followed by one padding byte. It must be skipped before the
    // test below, or a file that ends with it would seem to have an extended section.
    in.align_even();
    if (in.remaining() > 0) {
        parse_extended_section(in, wide_numbers, desc);
    }
    return desc;
}

namespace {

// A directory named by a variable; left out when the name is no path here (not UTF-8 on Windows).
void add_search_dir(std::vector<std::filesystem::path>& dirs, std::string_view name,
                    std::string_view below = {}) {
    try {
        std::filesystem::path dir = platform::path_from_utf8(name);
        if (!below.empty()) {
            dir /= platform::path_from_utf8(below);
        }
        // Added only after both conversions have succeeded, so a failure leaves no half-built
        // directory in the list.
        dirs.push_back(std::move(dir));
    } catch (const std::system_error&) {
    }
}

}  // namespace

std::vector<std::filesystem::path> terminfo_search_dirs(const EnvLookup& env) {
    std::vector<std::filesystem::path> dirs;
    // TERMINFO comes first but does not end the search: the directories below are still added
    // after it.
    if (auto terminfo = env("TERMINFO")) {
        add_search_dir(dirs, *terminfo);
    }
    if (auto list = env("TERMINFO_DIRS")) {
        std::string_view rest = *list;
        while (true) {
            auto colon = rest.find(':');
            auto entry = rest.substr(0, colon);
            // An empty entry stands for the system directory: ":/a" gives /usr/share/terminfo and
            // then /a, and a set but empty variable gives that directory alone.
            add_search_dir(dirs, entry.empty() ? "/usr/share/terminfo" : entry);
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    } else {
        // The home directory and the fixed list apply only when TERMINFO_DIRS is not set; a set
        // variable replaces them both.
        if (auto home = env("HOME")) {
            add_search_dir(dirs, *home, ".terminfo");
        }
        for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                "/boot/system/data/terminfo"}) {
            dirs.emplace_back(dir);
        }
    }
    return dirs;
}

std::optional<std::filesystem::path> find_terminfo_file(std::string_view term,
                                                        const EnvLookup& env) {
    if (!usable_terminal_name(term)) {
        return std::nullopt;
    }
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    // Unsigned, so that the shift gives an index from 0 to 15 even for a byte of 0x80 or more.
    auto first = static_cast<unsigned char>(term.front());
    const std::string by_char(1, term.front());
    // For "xterm" the first byte is 0x78, so each directory is tried with x/xterm and then
    // 78/xterm.
    const std::string by_hex{kHexDigits[first >> 4U], kHexDigits[first & 0xFU]};
    std::error_code ec;
    for (const auto& dir : terminfo_search_dirs(env)) {
        // The overloads with an error code do not throw on a file system error, so a directory
        // that cannot be examined is passed over like a missing one.
        if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
            continue;
        }
        for (const auto& sub : {by_char, by_hex}) {
            auto candidate = dir / sub / std::string(term);
            if (std::filesystem::is_regular_file(candidate, ec)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path) {
    auto bytes = read_small_file(path);
    if (!bytes) {
        return std::nullopt;
    }
    // Only format errors become an empty result; any other exception, such as a failed allocation,
    // goes on to the caller.
    try {
        return parse_terminfo(*bytes);
    } catch (const TerminfoFormatError&) {
        return std::nullopt;
    }
}

TerminfoDescription mintty_builtin_description() {
    TerminfoDescription desc;
    // The eight colours match the sequences below, which put one digit after the 3 or the 4: setaf
    // with parameter 1 expands to ESC [31m.
    desc.numbers.emplace("colors", 8);
    desc.strings.emplace("sgr0", "\x1b[0m");
    desc.strings.emplace("bold", "\x1b[1m");
    desc.strings.emplace("setaf", "\x1b[3%p1%dm");
    desc.strings.emplace("setab", "\x1b[4%p1%dm");
    return desc;
}

std::optional<TerminfoDescription> find_terminal_description(const EnvLookup& env) {
    auto term = env("TERM");
    if (!term) {
        return std::nullopt;
    }
    // Only the first file found is tried. If it cannot be read or parsed, later directories are
    // not searched and control falls to the mintty check.
    if (auto path = find_terminfo_file(*term, env)) {
        if (auto desc = read_terminfo_file(*path)) {
            return desc;
        }
    }
    // An unset variable compares unequal to the string, so it needs no test of its own. The match
    // is exact, including case.
    if (env("MSYSCON") == std::optional<std::string>("mintty.exe")) {
        return mintty_builtin_description();
    }
    return std::nullopt;
}

}  // namespace runner
