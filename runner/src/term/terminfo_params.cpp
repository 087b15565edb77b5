// Expands parameterized terminfo capability strings.
#include "term/terminfo_params.hpp"

#include <cstdio>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace runner {
namespace {

// Widths and precisions beyond this serve no terminal and would let a description make the
// expansion allocate without bound.
constexpr int kMaxFieldWidth = 1024;

// One "%" code of a capability string.
struct Directive {
    // read_directive sorts every code into one of these kinds and Expansion::execute acts on them.
    // skip_branch looks only at if_, else_ and endif, so a new kind that opens or closes a block
    // would have to be handled there as well.
    enum class Kind {
        percent,     // %%
        print,       // %d %o %x %X %s with optional flags, width and precision
        print_char,  // %c
        push_param,  // %p1 .. %p9
        set_var,     // %Px
        get_var,     // %gx
        push_const,  // %'c' and %{nn}
        length,      // %l
        binary,      // %+ %- %* %/ %m %& %| %^ %= %> %< %A %O
        unary,       // %! %~
        increment,   // %i
        if_,         // %?
        then_,       // %t
        else_,       // %e
        endif,       // %;
    };
    Kind kind = Kind::percent;
    char code = 0;            // operator, variable letter or printf conversion
    // A parameter index is stored zero-based, so %p3 gives 2 and can index the parameter array
    // directly.
    std::int32_t number = 0;  // parameter index or constant
    // The colon of the capability syntax is left out, because printf does not know it: "%:-5d" is
    // stored as "%-5d".
    std::string format;       // the printf format for `print`
};

// Unlike std::isdigit, this ignores the locale and accepts negative char values, which simply fall
// outside the range.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits as a field width or precision.
int read_field(std::string_view cap, std::size_t& pos) {
    // No digits at all gives 0 and leaves `pos` alone, so an absent width is not an error. The
    // callers copy the digits from `cap` themselves, using how far `pos` moved.
    int value = 0;
    while (pos < cap.size() && is_digit(cap[pos])) {
        value = value * 10 + (cap[pos] - '0');
        // Checked after each digit, so `value` never gets beyond 10249 and cannot overflow,
        // however long the run is. 1024 passes and 1025 throws.
        if (value > kMaxFieldWidth) {
            throw TermParamError("field width or precision too large");
        }
        ++pos;
    }
    return value;
}

// The printf-style code "%[[:]flags][width[.precision]][doxXs]"; `pos` is just after the "%".
Directive read_print_directive(std::string_view cap, std::size_t& pos) {
    Directive d;
    d.kind = Directive::Kind::print;
    d.format = "%";
    bool colon = pos < cap.size() && cap[pos] == ':';
    if (colon) {
        ++pos;
    }
    // Without the colon a "-" or "+" here would be the arithmetic operator.
    const std::string_view flags = colon ? "-+# " : "# ";
    // A "0" is not in either flag set. It is read as the first digit of the width, so "%02d"
    // reaches printf unchanged with "02" as its width text.
    while (pos < cap.size() && flags.find(cap[pos]) != std::string_view::npos) {
        d.format += cap[pos++];
    }
    // Kept for two uses: to copy the width digits into the format, and to look for a leading zero
    // once the conversion is known.
    auto width_start = pos;
    read_field(cap, pos);
    d.format += cap.substr(width_start, pos - width_start);
    // A "." without digits is kept as it stands, which printf takes as precision zero.
    if (pos < cap.size() && cap[pos] == '.') {
        ++pos;
        auto precision_start = pos;
        read_field(cap, pos);
        d.format += '.';
        d.format += cap.substr(precision_start, pos - precision_start);
    }
    if (pos >= cap.size()) {
        throw TermParamError("unterminated format code");
    }
    char conversion = cap[pos++];
    if (std::string_view("doxXs").find(conversion) == std::string_view::npos) {
        throw TermParamError(fmt::format("unknown format code '{}'", conversion));
    }
    // The C library leaves these combinations undefined.
    bool alternate = d.format.find('#') != std::string::npos;
    bool zero_padded = width_start < cap.size() && cap[width_start] == '0';
    if ((alternate && (conversion == 'd' || conversion == 's')) ||
        (zero_padded && conversion == 's')) {
        throw TermParamError(fmt::format("flag not allowed with '{}'", conversion));
    }
    d.code = conversion;
    d.format += conversion;
    return d;
}

// Reads the code whose "%" is at `pos` and moves `pos` past it.
Directive read_directive(std::string_view cap, std::size_t& pos) {
    // From here `pos` is on the character that selects the code. The switch only peeks at it, so
    // each case steps over it itself, while the default case leaves it for read_print_directive,
    // which expects to start just after the "%".
    ++pos;  // the "%"
    if (pos >= cap.size()) {
        throw TermParamError("capability ends in '%'");
    }
    using Kind = Directive::Kind;
    Directive d;
    char c = cap[pos];
    // Reads one character and steps past it, throwing if the capability ends first. `what` only
    // names the code in the message.
    auto next_char = [&](std::string_view what) {
        if (pos >= cap.size()) {
            throw TermParamError(fmt::format("capability ends inside {}", what));
        }
        return cap[pos++];
    };
    switch (c) {
        case '%':
            ++pos;
            d.kind = Kind::percent;
            return d;
        case 'c':
            ++pos;
            d.kind = Kind::print_char;
            return d;
        case 'p': {
            ++pos;
            char digit = next_char("%p");
            if (digit < '1' || digit > '9') {
                throw TermParamError(fmt::format("no parameter '{}'", digit));
            }
            d.kind = Kind::push_param;
            d.number = digit - '1';
            return d;
        }
        case 'P':
        case 'g': {
            ++pos;
            char letter = next_char("a variable code");
            bool lower = letter >= 'a' && letter <= 'z';
            bool upper = letter >= 'A' && letter <= 'Z';
            if (!lower && !upper) {
                throw TermParamError(fmt::format("no variable '{}'", letter));
            }
            d.kind = c == 'P' ? Kind::set_var : Kind::get_var;
            d.code = letter;
            return d;
        }
        // The character after the first quote is taken whatever it is, so a quote or a "%" can
        // itself be the constant.
        case '\'': {
            ++pos;
            char value = next_char("a character constant");
            if (next_char("a character constant") != '\'') {
                throw TermParamError("character constant is not closed");
            }
            d.kind = Kind::push_const;
            // Going through unsigned char keeps bytes from 0x80 up positive where char is signed:
            // 0xE9 becomes 233, not -23.
            d.number = static_cast<unsigned char>(value);
            return d;
        }
        case '{': {
            ++pos;
            // Held in 64 bits so that the range check can see a value that no longer fits:
            // 2147483647 is accepted, and 2147483648 throws before another digit is added. A minus
            // sign is no digit, so "%{-1}" is malformed.
            std::int64_t value = 0;
            bool any = false;
            while (pos < cap.size() && is_digit(cap[pos])) {
                value = value * 10 + (cap[pos++] - '0');
                any = true;
                if (value > std::numeric_limits<std::int32_t>::max()) {
                    throw TermParamError("integer constant too large");
                }
            }
            if (!any || next_char("an integer constant") != '}') {
                throw TermParamError("malformed integer constant");
            }
            d.kind = Kind::push_const;
            d.number = static_cast<std::int32_t>(value);
            return d;
        }
        case 'l':
            ++pos;
            d.kind = Kind::length;
            return d;
        case '+':
        case '-':
        case '*':
        case '/':
        case 'm':
        case '&':
        case '|':
        case '^':
        case '=':
        case '>':
        case '<':
        case 'A':
        case 'O':
            ++pos;
            d.kind = Kind::binary;
            d.code = c;
            return d;
        case '!':
        case '~':
            ++pos;
            d.kind = Kind::unary;
            d.code = c;
            return d;
        case 'i':
            ++pos;
            d.kind = Kind::increment;
            return d;
        case '?':
            ++pos;
            d.kind = Kind::if_;
            return d;
        case 't':
            ++pos;
            d.kind = Kind::then_;
            return d;
        case 'e':
            ++pos;
            d.kind = Kind::else_;
            return d;
        case ';':
            ++pos;
            d.kind = Kind::endif;
            return d;
        default:
            return read_print_directive(cap, pos);
    }
}

// Moves `pos` past the "%;" that closes the current conditional, or past its "%e" when
// `stop_at_else`; codes in nested conditionals are passed over whole.
void skip_branch(std::string_view cap, std::size_t& pos, bool stop_at_else) {
    // Counts the nested conditionals that are open. In "%?A%tB%e%?C%tD%;%e..." the inner "%;" only
    // brings the count back to 0, and the search goes on for the outer end.
    int depth = 0;
    while (pos < cap.size()) {
        if (cap[pos] != '%') {
            ++pos;
            continue;
        }
        // Whole codes are read instead of searching for "%;" as text, so the constant in "%'%'" is
        // not mistaken for the start of a code. A malformed code therefore throws even in a branch
        // that is not taken. If no closing code turns up, `pos` ends at the end of the capability
        // and the expansion stops there.
        auto d = read_directive(cap, pos);
        if (d.kind == Directive::Kind::if_) {
            ++depth;
        } else if (d.kind == Directive::Kind::endif) {
            if (depth == 0) {
                return;
            }
            --depth;
        } else if (d.kind == Directive::Kind::else_ && depth == 0 && stop_at_else) {
            return;
        }
    }
}

// `arg` must have the type that the conversion in `format` expects, since printf cannot check it;
// Expansion::print makes that match. The text is measured first and then written: "%3d" with 7
// measures 3, gets a 4-byte buffer for the terminating NUL, and returns 3 characters once that NUL
// is dropped.
template <typename Arg>
std::string printf_to_string(const std::string& format, Arg arg) {
    // The format is built only from validated flags, bounded digits and one conversion.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int size = std::snprintf(nullptr, 0, format.c_str(), arg);
    if (size < 0) {
        throw TermParamError("cannot format a value");
    }
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), arg);
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    text.pop_back();
    return text;
}

// Reduces a 64-bit result to 32 bits modulo 2^32, going through unsigned types so that overflow is
// well defined: 2147483647 + 1 becomes -2147483648.
std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Holds the state of one expansion: the parameters, the value stack, both sets of variables and
// the output. An object serves for a single run, because run moves the output away and does not
// reset the rest.
class Expansion {
  public:
    Expansion(std::span<const TermValue> params, TermStaticVariables& statics) : statics_(statics) {
        if (params.size() > params_.size()) {
            throw TermParamError("more than nine parameters");
        }
        // The parameters are copied because %i changes them, and the caller's values must stay as
        // they were. Slots without an argument keep a default-constructed value.
        for (std::size_t i = 0; i < params.size(); ++i) {
            params_[i] = params[i];
        }
    }

    std::string run(std::string_view cap) {
        std::size_t pos = 0;
        while (pos < cap.size()) {
            if (cap[pos] != '%') {
                out_ += cap[pos++];
                continue;
            }
            // read_directive leaves `pos` after the code, and execute takes it by reference
            // because %t and %e may move it further, over a branch that is not to run.
            execute(read_directive(cap, pos), cap, pos);
        }
        return std::move(out_);
    }

  private:
    TermValue pop() {
        if (stack_.empty()) {
            throw TermParamError("stack underflow");
        }
        TermValue value = std::move(stack_.back());
        stack_.pop_back();
        return value;
    }

    // The value is popped before its type is checked, and a mismatch throws instead of converting,
    // so a string never counts as a number or the reverse.
    std::int32_t pop_number() {
        auto value = pop();
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            return *number;
        }
        throw TermParamError("a number was expected, found a string");
    }

    std::string pop_string() {
        auto value = pop();
        if (auto* text = std::get_if<std::string>(&value)) {
            return std::move(*text);
        }
        throw TermParamError("a string was expected, found a number");
    }

    // Lowercase letters name variables that last for this expansion, uppercase ones the caller's
    // static variables. The letter must already be checked, as read_directive does, because
    // anything else would index outside the arrays.
    TermValue& variable(char letter) {
        if (letter >= 'a' && letter <= 'z') {
            return dynamics_[static_cast<std::size_t>(letter - 'a')];
        }
        return statics_.values[static_cast<std::size_t>(letter - 'A')];
    }

    // Picks the argument type to suit the conversion: a C string for s, int for d and unsigned for
    // o, x and X, so -1 under %x prints as ffffffff. The popped string is a temporary that lives
    // until the call has returned.
    void print(const Directive& d) {
        if (d.code == 's') {
            out_ += printf_to_string(d.format, pop_string().c_str());
        } else if (d.code == 'd') {
            out_ += printf_to_string(d.format, static_cast<int>(pop_number()));
        } else {
            out_ += printf_to_string(d.format, static_cast<unsigned>(pop_number()));
        }
    }

    // The operands are 32-bit values widened to 64, so no sum, difference or product can overflow
    // before wrap cuts it down. This also covers -2147483648 / -1, which would overflow in 32
    // bits.
    std::int32_t binary(char op, std::int64_t x, std::int64_t y) {
        switch (op) {
            case '+':
                return wrap(x + y);
            case '-':
                return wrap(x - y);
            case '*':
                return wrap(x * y);
            case '/':
            case 'm':
                if (y == 0) {
                    throw TermParamError("division by zero");
                }
                // Division truncates toward zero and the remainder takes the sign of x: -7 and 2
                // give -3 and -1.
                return wrap(op == '/' ? x / y : x % y);
            case '&':
                return wrap(x & y);
            case '|':
                return wrap(x | y);
            case '^':
                return wrap(x ^ y);
            case '=':
                return x == y;
            case '>':
                return x > y;
            case '<':
                return x < y;
            case 'A':
                return x != 0 && y != 0;
            default:  // 'O'
                return x != 0 || y != 0;
        }
    }

    void execute(const Directive& d, std::string_view cap, std::size_t& pos) {
        using Kind = Directive::Kind;
        switch (d.kind) {
            case Kind::percent:
                out_ += '%';
                break;
            case Kind::print:
                print(d);
                break;
            case Kind::print_char: {
                // Only the low 8 bits are kept, so 256 is replaced just as 0 is.
                auto c = static_cast<char>(pop_number());
                // A NUL would end the sequence for whatever reads it as a C string.
                out_ += c == '\0' ? '\x80' : c;
                break;
            }
            case Kind::push_param:
                stack_.push_back(params_[static_cast<std::size_t>(d.number)]);
                break;
            case Kind::set_var:
                variable(d.code) = pop();
                break;
            case Kind::get_var:
                stack_.push_back(variable(d.code));
                break;
            case Kind::push_const:
                stack_.emplace_back(d.number);
                break;
            case Kind::length:
                stack_.emplace_back(wrap(static_cast<std::int64_t>(pop_string().size())));
                break;
            case Kind::binary: {
                // The right operand was pushed last and so comes off first. With 10 as the first
                // parameter, "%p1%{8}%-" pops y = 8, then x = 10, and pushes 2. Swapping these two
                // lines would break subtraction, division and the comparisons.
                std::int64_t y = pop_number();
                std::int64_t x = pop_number();
                stack_.emplace_back(binary(d.code, x, y));
                break;
            }
            case Kind::unary: {
                auto x = pop_number();
                // "!" is logical and gives 1 for 0 and 0 for anything else, while "~" flips the
                // bits, so ~0 is -1.
                stack_.emplace_back(d.code == '!' ? std::int32_t{x == 0} : ~x);
                break;
            }
            case Kind::increment:
                // Only the first two parameters are raised, and strings are left alone. With 4 and
                // 9, later %p1 and %p2 push 5 and 10, but values already on the stack do not
                // change.
                for (std::size_t i = 0; i < 2; ++i) {
                    if (auto* number = std::get_if<std::int32_t>(&params_[i])) {
                        *number = wrap(std::int64_t{*number} + 1);
                    }
                }
                break;
            // Nothing to do here: the condition between %? and %t runs as ordinary codes and
            // leaves its result on the stack for %t.
            case Kind::if_:
            case Kind::endif:
                break;
            case Kind::then_:
                // A zero condition resumes just after the matching %e, or after %; if there is
                // none. The text after %e may be another condition with its own %t, which is how
                // else-if chains work without a further %?.
                if (pop_number() == 0) {
                    skip_branch(cap, pos, true);
                }
                break;
            case Kind::else_:
                // Reached only at the end of a branch that ran.
                skip_branch(cap, pos, false);
                break;
        }
    }

    std::array<TermValue, 9> params_{};
    std::array<TermValue, 26> dynamics_{};
    // Refers to the caller's object, which must outlive this one. Values stored by %PA to %PZ stay
    // there after the run, even when a later code throws.
    TermStaticVariables& statics_;
    std::vector<TermValue> stack_;
    std::string out_;
};

}  // namespace

std::string expand_term_params(std::string_view cap, std::span<const TermValue> params,
                               TermStaticVariables& statics) {
    return Expansion(params, statics).run(cap);
}

// Starts with fresh static variables on each call, so uppercase variables do not carry over.
// Callers that need them to persist between capabilities must use the other overload with one
// shared object.
std::string expand_term_params(std::string_view cap, std::span<const TermValue> params) {
    TermStaticVariables statics;
    return expand_term_params(cap, params, statics);
}

}  // namespace runner
