// The runs in progress, the same on every system: what cancel_all_runs ends, and the refusal of
// every start after it. Each system supplies only how one of its runs is ended.
#pragma once

namespace platform {

// How a system ends one run, with everything the run started.
class CancellableRun {
  public:
    // Called with the registry locked, once the run has started, for every cancellation; it may
    // come more than once and from any thread.
    virtual void cancel() noexcept = 0;

  protected:
    CancellableRun() = default;
    ~CancellableRun() = default;
    CancellableRun(const CancellableRun&) = default;
    CancellableRun& operator=(const CancellableRun&) = default;
};

// A run's entry in the registry, from before its start to its end. The run must outlive it.
class RunRegistration {
  public:
    // Throws std::system_error (operation_canceled) once cancel_all_runs was called.
    explicit RunRegistration(CancellableRun& run);
    ~RunRegistration();
    RunRegistration(const RunRegistration&) = delete;
    RunRegistration& operator=(const RunRegistration&) = delete;

    // The run can be ended from now on; a cancellation that came while it was being started
    // ends it here.
    void started();
    // True once cancel_all_runs was called.
    bool cancelled() const;

  private:
    friend void cancel_all_runs();

    CancellableRun& run_;
    bool started_ = false;  // guarded by the registry's lock
};

// What a run ended by cancel_all_runs throws.
[[noreturn]] void throw_cancelled();

}  // namespace platform
