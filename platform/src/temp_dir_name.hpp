// The random part of a temporary directory's name, the same on every system.
#pragma once

#include <string>

namespace platform {

// Names drawn before creation gives up on collisions.
inline constexpr int max_temp_name_attempts = 65536;

// Six letters or digits from the calling thread's generator.
std::string random_temp_name_part();

}  // namespace platform
