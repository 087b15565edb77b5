// The private home directory of one tool run, removed with its content when released.
#pragma once

#include <filesystem>
#include <utility>

#include "platform/temp_dir.hpp"

namespace golden {

// A home that cannot be removed is named on standard error; the test's outcome stays as it is.
// With GOLDEN_KEEP_SANDBOX=1 the home of a failing test (one released while its failure unwinds)
// is kept, unless the run is being stopped.
class SandboxHome {
  public:
    SandboxHome() = default;
    explicit SandboxHome(platform::TempDir dir) : dir_(std::move(dir)) {}
    SandboxHome(SandboxHome&&) = default;
    SandboxHome& operator=(SandboxHome&&) = default;
    ~SandboxHome();

    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    platform::TempDir dir_;
};

// Tool runs are being ended because the run stops: failures from now on are not the tool's, and
// their homes are not kept.
void note_tool_runs_cancelled();

}  // namespace golden
