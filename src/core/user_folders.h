// Where the user's own files live, by the XDG base directory rule: the folder an XDG variable
// names, when it is an absolute path (a relative one is invalid and ignored), else its default
// under the home folder.
#pragma once

#include <string>

namespace narrowby {

// `xdgValue` (the variable's value, or null) when absolute; else `home` + "/" + `homeDefault`
// (".config", ".local/state"); empty when neither is known.
inline std::string xdgFolder(const char* xdgValue, const char* home, const char* homeDefault) {
    if (xdgValue != nullptr && xdgValue[0] == '/')
        return xdgValue;
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/" + homeDefault;
    return {};
}

}  // namespace narrowby
