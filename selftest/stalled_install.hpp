// A copy of golden_live installed in a scratch directory, whose golden files of
// golden_list_empty are named pipes: that test blocks reading them, whatever the run asks of it,
// until this side writes them. POSIX only.
#pragma once

#include <filesystem>
#include <vector>

#include "golden_run.hpp"

namespace golden {

class StalledInstall {
  public:
    explicit StalledInstall(const ScratchDir& scratch);
    // Closes the pipes: a test still reading one reads an end of file.
    ~StalledInstall();
    StalledInstall(const StalledInstall&) = delete;
    StalledInstall& operator=(const StalledInstall&) = delete;

    // The installed copy.
    const std::filesystem::path& golden_live() const { return golden_live_; }

    // Waits (boundedly) until golden_list_empty reads one of its golden files and keeps it
    // waiting there; false when it never does.
    bool wait_until_stalled();

    // Lets golden_list_empty read its golden files as the project has them.
    void release();

  private:
    std::filesystem::path golden_live_;
    std::vector<std::filesystem::path> pipes_;  // in the order the test reads them
    std::vector<int> writers_;                  // per pipe; -1 while no reader has come
};

}  // namespace golden
