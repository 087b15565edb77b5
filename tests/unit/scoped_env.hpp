// Environment variables set for one scope of a unit test, as the tool and the sandbox homes of
// golden_live read them.
#pragma once

#include <optional>
#include <string>

namespace golden {

// The variable that names the temporary directory, where sandbox homes go.
#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
#else
constexpr const char* kTempVariable = "TMPDIR";
#endif

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
#ifdef _WIN32
    // A value that UTF-8 cannot carry, such as one with an unpaired surrogate.
    ScopedEnv(const char* name, const std::wstring& value);
#endif
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace golden
