#pragma once

#include <fstream>
#include <string>

namespace zelvane::bench {

// The line of /proc/self/status that starts with the name ("VmPeak",
// "VmHWM", ...), or the name alone when there is none.
inline std::string statusLine(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0) {
            return line;
        }
    }
    return name;
}

} // namespace zelvane::bench
