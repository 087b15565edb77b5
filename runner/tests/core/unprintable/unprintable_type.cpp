// Must not compile: a check on a type that has no rendering.
#include "runner/assert.hpp"

namespace {
struct Opaque {
    int value;
    bool operator==(const Opaque&) const = default;
    operator bool() const { return value != 0; }
};
}  // namespace

void check_opaque() {
    runner::assert_eq(Opaque{1}, Opaque{2});
}
