#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kelo::sim {

// A whole decimal or 0x-hex integer within [low, high]; nothing else is accepted.
inline bool parseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace kelo::sim
