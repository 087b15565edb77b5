// The call stack of the calling thread, named from the program's debug information, as frames
// and as text for failure reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One frame of a call stack. A call that the compiler inlined is a frame of its own, at the same
// address as the function it was inlined into.
struct StackFrame {
    std::uintptr_t address = 0;  // the instruction of the call (or of the fault), not the return
    std::string function;        // demangled; empty when nothing names it
    std::string file;            // the source file, where debug information gives one
    unsigned line = 0;           // 0 when unknown
    std::string module;          // the program or shared library holding the code
};

// The calling thread's stack, innermost first, starting with the caller of this function.
std::vector<StackFrame> current_stack();

// The same stack as bare code addresses, cheap to take; stack_of names them later, in this
// process.
std::vector<std::uintptr_t> current_addresses();
std::vector<StackFrame> stack_of(const std::vector<std::uintptr_t>& addresses);

// One frame per line or two, numbered from 0, innermost first:
//    "   0: function\n             at file:line\n" when the line is known,
//    "   0: function\n             in module\n" when only the module is,
//    "   0: 0x1234 in module\n" when nothing names the code.
// Leading frames whose function is one of `machinery` (qualified names without parameters or
// template arguments, such as "lib::fail"; a name ending in "*" stands for every name it starts)
// are left out, so that the first frame is the caller of the machinery. A run of standard-library
// frames (names in std:: or __gnu_cxx::) is folded into one line "      ... N standard-library
// frames" and keeps its numbers.
//
// When `callers` names functions (in the same way), the first frame after the machinery that is
// one of them ends the text, with every frame below it and the standard-library frames just above
// it: they are counted in one line "      ... N frames below{below_note}".
struct BacktraceShape {
    std::span<const std::string_view> machinery = {};
    std::span<const std::string_view> callers = {};
    std::string_view below_note = {};
};
std::string format_backtrace(std::span<const StackFrame> frames, const BacktraceShape& shape);
std::string format_backtrace(std::span<const StackFrame> frames,
                             std::span<const std::string_view> machinery = {});

// format_backtrace of the stack of the caller of this function. Empty when the stack cannot be
// read.
std::string current_backtrace(const BacktraceShape& shape);
std::string current_backtrace(std::span<const std::string_view> machinery = {});

// "void ns::f<int>(int) const" -> "ns::f": the qualified name of a demangled function name,
// without its return type, template arguments and parameters.
std::string function_path(std::string_view demangled);

}  // namespace platform
