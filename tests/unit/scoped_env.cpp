// Environment variables set for one scope of a unit test. Windows keeps the environment as
// UTF-16, which is where a child's environment comes from, so the values are set as UTF-16 there.
#include "scoped_env.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/environment.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace golden {
namespace {

#ifdef _WIN32
std::wstring wide(std::string_view utf8) {
    std::wstring text(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void set_env(const char* name, const std::wstring& value) {
    SetEnvironmentVariableW(wide(name).c_str(), value.c_str());
}

void set_env(const char* name, const std::string& value) {
    set_env(name, wide(value));
}

void unset_env(const char* name) {
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}
#else
void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

void unset_env(const char* name) {
    ::unsetenv(name);
}
#endif

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::string& value)
    : name_(name), old_(platform::get_env(name)) {
    set_env(name, value);
}

#ifdef _WIN32
ScopedEnv::ScopedEnv(const char* name, const std::wstring& value)
    : name_(name), old_(platform::get_env(name)) {
    set_env(name, value);
}
#endif

ScopedEnv::~ScopedEnv() {
    if (old_) {
        set_env(name_, *old_);
    } else {
        unset_env(name_);
    }
}

}  // namespace golden
