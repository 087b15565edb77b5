// Declaring tests where the runner can see them: RUNNER_TEST records each test's name, body and
// the position of its name as the compiler sees it, so a registry needs no hand-kept lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "runner/source_location.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// A test function and where its name is written (1-based line and column).
struct DeclaredTest {
    std::string_view name;
    void (*body)() = nullptr;
    std::uint32_t line = 0;
    std::uint32_t name_column = 0;

    void operator()() const { body(); }
};

namespace detail {

inline constexpr std::string_view declare_prefix = "RUNNER_TEST(";

// The compilers disagree on the column of a macro expansion: GCC reports where the invocation
// starts, clang its closing parenthesis. The name's column follows from either.
constexpr DeclaredTest declare_test(std::string_view name, void (*body)(),
                                    SourceLocation where = SourceLocation::current()) {
#if defined(__clang__)
    const auto column = static_cast<std::uint32_t>(where.column() - name.size());
#else
    const auto column = static_cast<std::uint32_t>(where.column() + declare_prefix.size());
#endif
    return DeclaredTest{name, body, static_cast<std::uint32_t>(where.line()), column};
}

}  // namespace detail

// The registry entry of a declared test: its name's span in `source_path`, a body that returns
// nothing (termination code 0), never ignored.
TestEntry test_entry(const DeclaredTest& test, std::string_view source_path,
                     TestKind kind = TestKind::unspecified);

}  // namespace runner

// Defines the test `name` (an object of type runner::DeclaredTest that can be called) followed
// by its body in braces. Write it on one line with nothing inside the parentheses but the name:
//     RUNNER_TEST(checks_the_answer) { runner::assert_eq(answer(), 42); }
#define RUNNER_TEST(name)                                           \
    static void name##_runner_body();                               \
    constinit const ::runner::DeclaredTest name =                   \
        ::runner::detail::declare_test(#name, &name##_runner_body); \
    static void name##_runner_body()
