// The stand-in tool (stub_quorl.cpp) as golden_live's unit tests drive it: the reply it is to
// give and what it noted about the run it was given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scoped_env.hpp"

namespace golden {

// How the stand-in tool answers a run: its two streams and its end.
struct Reply {
    std::string out{};
    std::string err{};
    int exit_code = 0;
    bool dies = false;  // ends as a killed tool ends
};

// The exit code golden_live reports for a tool that died: none on POSIX, so -1; on Windows,
// where every end has a status, that of a crash, read as a signed number.
#ifdef _WIN32
constexpr std::int32_t kDiedExitCode = -1073741819;
#else
constexpr std::int32_t kDiedExitCode = -1;
#endif

// What the stand-in tool noted about its last run; a run that never happened notes nothing.
class Seen {
  public:
    explicit Seen(const std::filesystem::path& file);

    // The arguments joined by spaces, "live" first.
    std::string args() const;
    std::string variable(const char* name) const;
    // "repo" when the tool ran in the home's `repo`, else its working directory; both resolved.
    std::string cwd() const;

    // The entries under the home as "./path": the bytes of a file, nothing for a directory.
    bool has(const std::string& name) const { return home().contains(name); }
    std::optional<std::string> file(const std::string& name) const;
    std::vector<std::string> entries() const;

  private:
    const nlohmann::ordered_json& home() const;

    nlohmann::ordered_json doc_;
};

// The stand-in tool as the tool under test for one scope: QUORL_BINARY names it, and its
// replies and notes live in `dir`.
class StubTool {
  public:
    explicit StubTool(const std::filesystem::path& dir);

    // Sets the answer to the next runs and forgets what the last one noted.
    void reply(const Reply& reply) const;

    Seen seen() const { return Seen(dir_ / "seen.json"); }

  private:
    std::filesystem::path dir_;
    ScopedEnv dir_env_;
    ScopedEnv binary_env_;
};

}  // namespace golden
