// SPDX-License-Identifier: MIT
// The byte rule by which a release settings file gives the value of a key,
// apart from the file and from the text conversion, so that it builds on
// any host. The settings are found by this rule, not by an XML parser: the
// release's own files are written for it.
#pragma once

#include <stddef.h>

namespace installsupport::internal {

// Where a value stands in the file's bytes: UTF-8 as the file holds it, not
// terminated.
struct SettingValue {
    const char* bytes;
    size_t length;
};

// The first occurrence of `key` in `content` (the file's bytes, which end at
// their first zero byte), from there the first double quote, then the next
// one: the value is what stands between the two quotes, with no escapes and
// no trimming. False when the key or either quote is missing; the empty key
// occurs at the start.
bool FindSettingValue(const char* content, const char* key, SettingValue& value);

}  // namespace installsupport::internal
