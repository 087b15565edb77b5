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
    std::string_view file;  // the declaring file, as the compiler names it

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
    return DeclaredTest{name, body, static_cast<std::uint32_t>(where.line()), column,
                        where.file_name()};
}

// Adds a declared test to the program's self-registered tests. `project_root` is what the build
// gave as the project's root (empty when it gave none): the entry's `source_path` is the
// declaring file relative to it.
struct Registration {
    Registration(const DeclaredTest& test, std::string_view project_root);
};

}  // namespace detail

// Every test declared with RUNNER_TEST in the program's files, in any file, as one registry
// sorted by name (built on the first call). Tests that share a name are all kept: runner::main
// refuses such a registry, naming both places.
Registry registered_tests();

// The registry entry of a declared test: its name's span in `source_path`, a body that returns
// nothing (termination code 0), never ignored.
TestEntry test_entry(const DeclaredTest& test, std::string_view source_path,
                     TestKind kind = TestKind::unspecified);

}  // namespace runner

// The project root the build gives the runner's users (the folder of the CMakeLists.txt that
// defines the program, through the golden_runner package).
#if defined(RUNNER_PROJECT_ROOT)
#define RUNNER_DETAIL_PROJECT_ROOT RUNNER_PROJECT_ROOT
#else
#define RUNNER_DETAIL_PROJECT_ROOT ""
#endif

// Defines the test `name` (an object of type runner::DeclaredTest that can be called) followed
// by its body in braces, and registers it with the program's tests (registered_tests()); an
// explicit registry may list it instead. Write it on one line with nothing inside the
// parentheses but the name:
//     RUNNER_TEST(checks_the_answer) { runner::assert_eq(answer(), 42); }
#define RUNNER_TEST(name)                                                   \
    static void name##_runner_body();                                       \
    constinit const ::runner::DeclaredTest name =                           \
        ::runner::detail::declare_test(#name, &name##_runner_body);         \
    static const ::runner::detail::Registration name##_runner_registration( \
        name, RUNNER_DETAIL_PROJECT_ROOT);                                  \
    static void name##_runner_body()
