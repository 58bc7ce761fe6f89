// The DOS environment block: the layer's own, not the host process's.
// Entries keep their order; names are stored upper case.
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/host_internal.h"

namespace {

// Lists, so that a pointer dos_getenv handed out stays valid: an entry that
// is replaced or removed moves to `retired` and keeps its text, as the old
// strings of a DOS program's environment stay where they were.
std::list<std::string> environment;
std::list<std::string> retired;

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool name_is(const std::string& entry, const std::string& upper_name) {
    return entry.size() > upper_name.size() && entry[upper_name.size()] == '=' &&
           entry.compare(0, upper_name.size(), upper_name) == 0;
}

// "NAME=VALUE" sets, "NAME=" removes; false without a name or "=".
bool set_entry(const std::string& entry) {
    auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string name = upper_ascii(entry.substr(0, eq));
    std::string value = entry.substr(eq + 1);
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        if (!name_is(*it, name)) continue;
        auto next = std::next(it);
        retired.splice(retired.end(), environment, it);
        if (!value.empty()) environment.insert(next, name + "=" + value);
        return true;
    }
    if (!value.empty()) environment.push_back(name + "=" + value);
    return true;
}

}  // namespace

void host_env_reset() {
    environment.clear();
    retired.clear();
}

bool host_env_set(const std::string& entry) { return set_entry(entry); }

std::vector<std::string> host_env_block() {
    return {environment.begin(), environment.end()};
}

const char* dos_getenv(const char* name) {
    if (!name || !*name) return nullptr;
    std::string upper = upper_ascii(name);
    for (const auto& entry : environment)
        if (name_is(entry, upper)) return entry.c_str() + upper.size() + 1;
    return nullptr;
}

int dos_putenv(const char* entry) {
    if (!entry || !set_entry(entry)) {
        dos_errno = DOS_EINVAL;
        return -1;
    }
    return 0;
}
