// Prints "Module: method,method" for every module the application registers, sorted, as the
// script runtime offers them.

#include "host/Runtime.h"

#include <algorithm>
#include <iostream>

int main()
{
    using namespace fernwick;
    auto runtime = host::Runtime::create({});
    std::vector<std::string> lines;
    for (auto& [name, methods] : runtime->moduleTable()) {
        std::sort(methods.begin(), methods.end());
        std::string line = name + ":";
        for (std::size_t i = 0; i < methods.size(); ++i)
            line += (i ? "," : "") + methods[i];
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    for (auto const& line : lines)
        std::cout << line << "\n";
    runtime->stop();
    return 0;
}
