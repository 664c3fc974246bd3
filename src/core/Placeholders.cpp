#include "Placeholders.h"

#include <string>

namespace halvorn {

bool ParametersMatch(std::string_view english, std::string_view translated)
{
    if (translated.empty())
        return true;
    for (long long n = 0;; ++n) {
        const std::string p = "{" + std::to_string(n) + "}";
        if (english.find(p) == std::string_view::npos)
            return true;
        if (translated.find(p) == std::string_view::npos)
            return false;
    }
}

std::string_view TrimControl(std::string_view text)
{
    auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isControl(text[begin]))
        ++begin;
    while (end > begin && isControl(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace halvorn
