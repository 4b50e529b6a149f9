// SPDX-License-Identifier: MIT
#include "internal/setting_value.h"

#include <string.h>

namespace installsupport::internal {

// A key that stands first in a comment, in a longer attribute name or before
// a single-quoted value gives what follows it up to the next pair of double
// quotes: the rule looks for nothing but the key and the quotes.
bool FindSettingValue(const char* content, const char* key, SettingValue& value)
{
    const char* occurrence = strstr(content, key);
    if (occurrence == nullptr) {
        return false;
    }
    const char* opening = strchr(occurrence, '"');
    if (opening == nullptr) {
        return false;
    }
    const char* closing = strchr(opening + 1, '"');
    if (closing == nullptr) {
        return false;
    }
    value.bytes = opening + 1;
    value.length = static_cast<size_t>(closing - value.bytes);
    return true;
}

}  // namespace installsupport::internal
