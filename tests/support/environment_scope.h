#pragma once
// Environment variables changed for one test and restored when it ends.
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

// Sets environment variables (null: unset) and restores each to what it was
// before the first change when the scope goes.
class ENVIRONMENT_SCOPE
{
public:
    ENVIRONMENT_SCOPE() = default;
    ENVIRONMENT_SCOPE(const ENVIRONMENT_SCOPE&) = delete;
    ENVIRONMENT_SCOPE& operator=(const ENVIRONMENT_SCOPE&) = delete;
    ~ENVIRONMENT_SCOPE()
    {
        for (auto& saved : previous) {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
    }
    void set(const std::string& name, const char* value)
    {
        if (previous.count(name) == 0) {
            const char* old = getenv(name.c_str());
            previous[name] = {old != nullptr, old != nullptr ? old : ""};
        }
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    // name -> (was set, old value)
    std::map<std::string, std::pair<bool, std::string>> previous;
};
