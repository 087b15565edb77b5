// Call stacks from the compiler's unwinder, named by libdw from the debug information of the
// program and its libraries. libdw is loaded on the first backtrace, not linked: a program start
// pays nothing for it, and without it frames are named from the dynamic symbols alone.
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backtrace.hpp"
#include "platform/demangle.hpp"

namespace platform {
namespace {

constexpr std::size_t kMaxFrames = 256;

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

struct Unwinding {
    std::vector<std::uintptr_t> addresses;
    std::size_t skip = 0;
};

_Unwind_Reason_Code collect(_Unwind_Context* context, void* data) {
    auto& unwinding = *static_cast<Unwinding*>(data);
    int before_instruction = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &before_instruction);
    if (ip == 0) {
        return _URC_END_OF_STACK;
    }
    if (unwinding.skip > 0) {
        --unwinding.skip;
        return _URC_NO_REASON;
    }
    // A return address is the instruction after the call; the call itself has the caller's line.
    unwinding.addresses.push_back(before_instruction != 0 ? ip : ip - 1);
    return unwinding.addresses.size() < kMaxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// The addresses of the calls on the stack, innermost first, from the caller of this function's
// caller on. Not inlined, so that the number of frames to leave out is known.
[[gnu::noinline]] std::vector<std::uintptr_t> caller_addresses() {
    Unwinding unwinding;
    unwinding.skip = 2;  // this function and its caller
    unwinding.addresses.reserve(64);
    _Unwind_Backtrace(&collect, &unwinding);
    return std::move(unwinding.addresses);
}

// The libdw functions used here, looked up in the library once it is loaded.
// clang-format off
#define GOLDEN_LIBDW_FUNCTIONS(X) \
    X(dwfl_begin)                 \
    X(dwfl_report_begin)          \
    X(dwfl_report_end)            \
    X(dwfl_linux_proc_report)     \
    X(dwfl_linux_proc_find_elf)   \
    X(dwfl_addrmodule)            \
    X(dwfl_module_info)           \
    X(dwfl_module_addrname)       \
    X(dwfl_module_getsrc)         \
    X(dwfl_lineinfo)              \
    X(dwfl_module_addrdie)        \
    X(dwarf_getscopes)            \
    X(dwarf_getscopes_die)        \
    X(dwarf_diename)              \
    X(dwarf_formref_die)          \
    X(dwarf_tag)                  \
    X(dwarf_attr)                 \
    X(dwarf_attr_integrate)       \
    X(dwarf_formstring)           \
    X(dwarf_formudata)            \
    X(dwarf_diecu)                \
    X(dwarf_getsrcfiles)          \
    X(dwarf_filesrc)
// clang-format on

struct Libdw {
#define GOLDEN_LIBDW_MEMBER(name) decltype(&::name) name = nullptr;
    GOLDEN_LIBDW_FUNCTIONS(GOLDEN_LIBDW_MEMBER)
#undef GOLDEN_LIBDW_MEMBER
};

std::optional<Libdw> load_libdw() {
    // Kept loaded for the rest of the process, like the session that uses it.
    void* const library = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return std::nullopt;
    }
    Libdw libdw;
    bool complete = true;
#define GOLDEN_LIBDW_LOOKUP(name)                                            \
    libdw.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && libdw.name != nullptr;
    GOLDEN_LIBDW_FUNCTIONS(GOLDEN_LIBDW_LOOKUP)
#undef GOLDEN_LIBDW_LOOKUP
    if (!complete) {
        return std::nullopt;
    }
    return libdw;
}

// The program carries its own debug information. Separate debug files (or servers that hand them
// out) are not searched: a failure report must not wait on the network.
int no_separate_debuginfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                          GElf_Word, char**) {
    return -1;
}

// The demangled linkage name of a function's debug entry, following the entry it was inlined or
// declared from. Compilers leave it out for functions of one file only.
std::string linkage_name(const Libdw& dw, Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    for (const unsigned name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        if (const char* mangled =
                dw.dwarf_formstring(dw.dwarf_attr_integrate(die, name, &attribute))) {
            return demangle(mangled);
        }
    }
    return {};
}

// A function's name qualified by the namespaces and classes that its declaration stands in, for
// a function without a linkage name: "ns::(anonymous namespace)::Class::member".
std::string scoped_name(const Libdw& dw, Dwarf_Die* die) {
    Dwarf_Die declaration = *die;
    Dwarf_Attribute attribute;
    Dwarf_Die next;
    for (int hop = 0; hop < 8; ++hop) {
        if (dw.dwarf_formref_die(dw.dwarf_attr(&declaration, DW_AT_abstract_origin, &attribute),
                                 &next) == nullptr &&
            dw.dwarf_formref_die(dw.dwarf_attr(&declaration, DW_AT_specification, &attribute),
                                 &next) == nullptr) {
            break;
        }
        declaration = next;
    }
    const char* const name = dw.dwarf_diename(&declaration);
    if (name == nullptr) {
        return {};
    }
    std::string scoped;
    Dwarf_Die* scopes = nullptr;
    const int count = dw.dwarf_getscopes_die(&declaration, &scopes);
    const std::unique_ptr<Dwarf_Die, FreeDeleter> owned(scopes);
    // scopes[0] is the declaration itself, the last one its compilation unit.
    for (int i = count - 1; i >= 1; --i) {
        const int tag = dw.dwarf_tag(&scopes[i]);
        if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type &&
            tag != DW_TAG_union_type) {
            continue;
        }
        const char* const scope = dw.dwarf_diename(&scopes[i]);
        if (scope != nullptr) {
            scoped += scope;
        } else {
            scoped += tag == DW_TAG_namespace ? "(anonymous namespace)" : "{unnamed type}";
        }
        scoped += "::";
    }
    return scoped + name;
}

// Where an inlined call stands in the function it was inlined into.
void call_site(const Libdw& dw, Dwarf_Die* inlined, std::string& file, unsigned& line) {
    file.clear();
    line = 0;
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    if (dw.dwarf_formudata(dw.dwarf_attr(inlined, DW_AT_call_line, &attribute), &value) == 0) {
        line = static_cast<unsigned>(value);
    }
    Dwarf_Die unit;
    Dwarf_Files* files = nullptr;
    std::size_t count = 0;
    if (dw.dwarf_formudata(dw.dwarf_attr(inlined, DW_AT_call_file, &attribute), &value) == 0 &&
        dw.dwarf_diecu(inlined, &unit, nullptr, nullptr) != nullptr &&
        dw.dwarf_getsrcfiles(&unit, &files, &count) == 0 && value < count) {
        if (const char* name = dw.dwarf_filesrc(files, value, nullptr, nullptr)) {
            file = name;
        }
    }
}

// One session over the modules of this process, made on the first backtrace and kept: reading
// the modules' debug information again for every failure would cost more than the failure.
class Symbolizer {
  public:
    explicit Symbolizer(const Libdw& libdw) : dw_(libdw) {
        callbacks_.find_elf = dw_.dwfl_linux_proc_find_elf;
        callbacks_.find_debuginfo = &no_separate_debuginfo;
        session_ = dw_.dwfl_begin(&callbacks_);
        if (session_ != nullptr) {
            report_modules();
        }
    }
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    bool usable() const { return session_ != nullptr; }

    std::vector<StackFrame> name(const std::vector<std::uintptr_t>& addresses) {
        std::vector<StackFrame> frames;
        frames.reserve(addresses.size());
        bool reported_again = false;
        for (const std::uintptr_t address : addresses) {
            Dwfl_Module* module = dw_.dwfl_addrmodule(session_, address);
            if (module == nullptr && !reported_again) {
                // A library loaded since the modules were last read.
                reported_again = true;
                report_modules();
                module = dw_.dwfl_addrmodule(session_, address);
            }
            name_frames(module, address, frames);
        }
        return frames;
    }

  private:
    void report_modules() {
        dw_.dwfl_report_begin(session_);
        dw_.dwfl_linux_proc_report(session_, getpid());
        dw_.dwfl_report_end(session_, nullptr, nullptr);
    }

    // The frames of one address: the functions inlined at it, innermost first, then the
    // function that holds it.
    void name_frames(Dwfl_Module* module, std::uintptr_t address, std::vector<StackFrame>& out) {
        StackFrame frame;
        frame.address = address;
        if (module == nullptr) {
            out.push_back(std::move(frame));
            return;
        }
        if (const char* name = dw_.dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr)) {
            frame.module = name;
        }
        if (Dwfl_Line* line = dw_.dwfl_module_getsrc(module, address)) {
            int number = 0;
            if (const char* file =
                    dw_.dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
                frame.file = file;
                frame.line = static_cast<unsigned>(number);
            }
        }
        Dwarf_Addr bias = 0;
        Dwarf_Die* const unit = dw_.dwfl_module_addrdie(module, address, &bias);
        Dwarf_Die* scopes = nullptr;
        const int count = unit != nullptr ? dw_.dwarf_getscopes(unit, address - bias, &scopes) : 0;
        const std::unique_ptr<Dwarf_Die, FreeDeleter> owned(scopes);
        Dwarf_Die outer;
        bool has_outer = false;
        for (int i = 0; i < count; ++i) {
            Dwarf_Die* const scope = &scopes[i];
            const int tag = dw_.dwarf_tag(scope);
            if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_subprogram) {
                continue;
            }
            if (tag == DW_TAG_subprogram) {
                frame.function = linkage_name(dw_, scope);
                outer = *scope;
                has_outer = true;
                break;
            }
            StackFrame inlined = frame;
            inlined.function = linkage_name(dw_, scope);
            if (inlined.function.empty()) {
                inlined.function = scoped_name(dw_, scope);
            }
            call_site(dw_, scope, frame.file, frame.line);
            out.push_back(std::move(inlined));
        }
        if (frame.function.empty()) {
            // The symbol table names the function with its parameters, also where the debug
            // information gives no linkage name or where there is none.
            if (const char* symbol = dw_.dwfl_module_addrname(module, address)) {
                frame.function = demangle(symbol);
            } else if (has_outer) {
                frame.function = scoped_name(dw_, &outer);
            }
        }
        out.push_back(std::move(frame));
    }

    Libdw dw_;
    Dwfl_Callbacks callbacks_{};
    Dwfl* session_ = nullptr;
};

// Without libdw: the module of each address, and the name of the dynamic symbol at it if any.
std::vector<StackFrame> name_from_dynamic_symbols(const std::vector<std::uintptr_t>& addresses) {
    std::vector<StackFrame> frames;
    for (const std::uintptr_t address : addresses) {
        StackFrame frame;
        frame.address = address;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(address), &info) != 0) {
            if (info.dli_fname != nullptr) {
                frame.module = info.dli_fname;
            }
            if (info.dli_sname != nullptr) {
                frame.function = demangle(info.dli_sname);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

std::vector<StackFrame> stack_of(const std::vector<std::uintptr_t>& addresses) {
    // libdw's sessions are not safe to share between threads; two tests may fail at once.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    static Symbolizer* const symbolizer = []() -> Symbolizer* {
        const std::optional<Libdw> libdw = load_libdw();
        if (!libdw) {
            return nullptr;
        }
        // Kept for the rest of the process: backtraces may be taken until its very end.
        auto made = std::make_unique<Symbolizer>(*libdw);
        return made->usable() ? made.release() : nullptr;
    }();
    return symbolizer != nullptr ? symbolizer->name(addresses)
                                 : name_from_dynamic_symbols(addresses);
}

[[gnu::noinline]] std::vector<StackFrame> current_stack() {
    const std::vector<std::uintptr_t> addresses = caller_addresses();
    return stack_of(addresses);
}

[[gnu::noinline]] std::vector<std::uintptr_t> current_addresses() {
    std::vector<std::uintptr_t> addresses = caller_addresses();
    // Not a tail call, so that this function's frame is the one left out.
    __asm__ volatile("" ::: "memory");
    return addresses;
}

}  // namespace platform
