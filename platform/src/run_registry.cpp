// The runs in progress and their cancellation, the same on every system.
#include "run_registry.hpp"

#include <mutex>
#include <set>
#include <system_error>

#include "platform/process.hpp"

namespace platform {
namespace {

// Keeps one locked set of registered runs and a cancelled flag that, once set, stays set. A
// registration joins the set when built, reports its start through started(), and leaves when
// destroyed. cancel_all_runs sets the flag and ends the runs already started.
struct Registry {
    std::mutex mutex;
    bool cancelled = false;
    std::set<RunRegistration*> runs;
};

Registry& registry() {
    static Registry* instance = new Registry;  // lives to the very end: a stop can come at any time
    return *instance;
}

}  // namespace

void throw_cancelled() {
    throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                            "the run was cancelled");
}

RunRegistration::RunRegistration(CancellableRun& run) : run_(run) {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    // Throwing before the insert leaves no dangling pointer, since the destructor won't run.
    if (all.cancelled) {
        throw_cancelled();
    }
    all.runs.insert(this);
}

RunRegistration::~RunRegistration() {
    Registry& all = registry();
    // Waits out a cancel_all_runs in progress, so run_ gets no cancel() afterwards.
    const std::lock_guard lock(all.mutex);
    all.runs.erase(this);
}

void RunRegistration::started() {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    started_ = true;
    // Setting started_ and checking the flag under one lock means a concurrent cancellation is
    // seen either here or in cancel_all_runs.
    if (all.cancelled) {
        run_.cancel();
    }
}

bool RunRegistration::cancelled() const {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    return all.cancelled;
}

void cancel_all_runs() {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    all.cancelled = true;
    for (RunRegistration* registration : all.runs) {
        // Unstarted runs are left for started() to cancel.
        if (registration->started_) {
            registration->run_.cancel();
        }
    }
}

}  // namespace platform
