#include "ui/toolkit/skin/PropertiesLoader.h"

#include <fstream>
#include <sstream>

namespace Tamber {

namespace {

bool isTrimmed(char c) noexcept
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

PropertiesLoader::PropertiesLoader()
{
    entries_.max_load_factor(1.0f);
}

PropertiesLoader::~PropertiesLoader() = default;

bool PropertiesLoader::loadFile(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    if (!input)
        return false;
    load(input);
    return true;
}

void PropertiesLoader::load(std::istream& input)
{
    while (readEntry(input))
    {
    }
}

void PropertiesLoader::loadString(const std::string& text)
{
    std::istringstream input(text, std::ios::binary);
    load(input);
}

const std::string* PropertiesLoader::find(const std::string& key) const
{
    const auto found = entries_.find(key);
    return found != entries_.end() ? &found->second : nullptr;
}

bool PropertiesLoader::readEntry(std::istream& input)
{
    constexpr auto end = std::char_traits<char>::eof();
    int c = input.get();
    while (c == '\t' || c == '\n' || c == '\r' || c == ' ')
        c = input.get();
    if (c == end)
        return false;

    if (c == '!' || c == '#')
    {
        while (c != end && c != '\n' && c != '\r')
            c = input.get();
        return true;
    }

    std::string key;
    while (c != end && c != '\n' && c != '\r' && c != ':' && c != '=')
    {
        key.push_back(static_cast<char>(c));
        c = input.get();
    }

    std::string value;
    if (c == ':' || c == '=')
    {
        for (c = input.get(); c != end && c != '\n' && c != '\r' && c != 0; c = input.get())
        {
            if (c != '\\')
            {
                value.push_back(static_cast<char>(c));
                continue;
            }
            c = input.get();
            if (c == end)
                break;
            switch (c)
            {
            case '\n': break; // the value goes on with the next line, its leading blanks included
            case '\r':
                if (input.peek() == '\n')
                    input.get();
                break;
            case 'f': value.push_back('\f'); break;
            case 'n': value.push_back('\n'); break;
            case 'r': value.push_back('\r'); break;
            case 't': value.push_back('\t'); break;
            default: value.push_back(static_cast<char>(c)); break;
            }
        }
    }
    entries_[trimmed(key)] = trimmed(value);
    return true;
}

} // namespace Tamber
