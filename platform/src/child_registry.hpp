// The children in progress, the same on every system: what cancel_all_children ends, and the
// refusal of every start after it. Each system supplies only how one of its children is ended.
#pragma once

namespace platform {

// How a system ends one child, with everything the child started.
class CancellableChild {
  public:
    // Called with the registry locked, once the child has started, for every cancellation; it may
    // come more than once and from any thread.
    virtual void cancel() noexcept = 0;

  protected:
    CancellableChild() = default;
    ~CancellableChild() = default;
    CancellableChild(const CancellableChild&) = default;
    CancellableChild& operator=(const CancellableChild&) = default;
};

// A child's entry in the registry, from before its start to its end. The child must outlive it.
class ChildRegistration {
  public:
    // Throws std::system_error (operation_canceled) once cancel_all_children was called.
    explicit ChildRegistration(CancellableChild& child);
    ~ChildRegistration();
    ChildRegistration(const ChildRegistration&) = delete;
    ChildRegistration& operator=(const ChildRegistration&) = delete;

    // The child can be ended from now on; a cancellation that came while it was being started
    // ends it here.
    void started();
    // True once cancel_all_children was called.
    bool cancelled() const;

  private:
    friend void cancel_all_children();

    CancellableChild& child_;
    bool started_ = false;  // guarded by the registry's lock
};

// What a child ended by cancel_all_children throws.
[[noreturn]] void throw_cancelled();

}  // namespace platform
