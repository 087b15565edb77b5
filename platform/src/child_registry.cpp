// The children in progress and their cancellation, the same on every system.
#include "child_registry.hpp"

#include <mutex>
#include <set>
#include <system_error>

#include "platform/process.hpp"

namespace platform {
namespace {

// Keeps the set of children in progress and one cancellation flag, both behind one mutex. A
// registration enters the set before its child starts, reports the start through started, and
// leaves the set when destroyed. Cancelling sets the flag and ends the children that have started;
// later registrations throw.
struct Registry {
    std::mutex mutex;
    bool cancelled = false;
    std::set<ChildRegistration*> children;
};

Registry& registry() {
    static Registry* instance = new Registry;  // lives to the very end: a stop can come at any time
    return *instance;
}

}  // namespace

void throw_cancelled() {
    throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                            "the child process was cancelled");
}

ChildRegistration::ChildRegistration(CancellableChild& child) : child_(child) {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    if (all.cancelled) {
        throw_cancelled();
    }
    all.children.insert(this);
}

ChildRegistration::~ChildRegistration() {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    // Waits for the lock, so a cancellation walking the set never meets a registration that is
    // already gone.
    all.children.erase(this);
}

void ChildRegistration::started() {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    started_ = true;
    // A cancellation between registration and this call skipped the child because started_ was
    // still false, so it is ended here.
    if (all.cancelled) {
        child_.cancel();
    }
}

bool ChildRegistration::cancelled() const {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    return all.cancelled;
}

void cancel_all_children() {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    all.cancelled = true;
    for (ChildRegistration* registration : all.children) {
        if (registration->started_) {
            registration->child_.cancel();
        }
    }
}

}  // namespace platform
