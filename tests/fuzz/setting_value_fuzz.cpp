// SPDX-License-Identifier: MIT
// The settings file's byte rule against a plain statement of it, written
// from docs/layout.md ("How the release settings are read"): the first
// occurrence of the key anywhere in the file, from there the first double
// quote, then the next one; the file's bytes end at their first zero byte.
//
// An input is one byte that picks the key, then the file's bytes. Values 0
// to 3 pick the two keys that the programs read, a key of one letter or the
// empty key; any other value takes the key from the bytes that follow, up
// to a zero byte, and the file from the bytes after that. The file lies in
// a heap block of exactly its bytes and a terminator, the key in one of its
// own, so that a read past either is reported.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "disagreement.h"
#include "internal/setting_value.h"

namespace {

// ------------------------------------------------------ the plain statement

struct PlainValue {
    bool found;
    size_t offset;  // of the value's first byte in the file
    size_t length;
};

bool KeyStandsAt(const std::string& text, size_t at, const std::string& key)
{
    if (at + key.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        if (text[at + i] != key[i]) {
            return false;
        }
    }
    return true;
}

size_t NextQuote(const std::string& text, size_t from)
{
    while (from < text.size() && text[from] != '"') {
        ++from;
    }
    return from;
}

PlainValue Plain(const std::string& file, const std::string& key)
{
    const std::string text = file.substr(0, file.find('\0'));
    for (size_t at = 0; at <= text.size(); ++at) {
        if (!KeyStandsAt(text, at, key)) {
            continue;
        }
        const size_t opening = NextQuote(text, at);
        const size_t closing = opening < text.size() ? NextQuote(text, opening + 1) : text.size();
        if (closing >= text.size()) {
            return {false, 0, 0};
        }
        return {true, opening + 1, closing - opening - 1};
    }
    return {false, 0, 0};
}

// ------------------------------------------------------------- the input

std::vector<char> Terminated(const std::string& bytes)
{
    std::vector<char> block(bytes.size() + 1, '\0');
    memcpy(block.data(), bytes.data(), bytes.size());
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const char* const kKeys[] = {"startMenuFolderName", "startMenuShortcutAppendRevision",
                                        "k", ""};
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string key;
    std::string file;
    if (data[0] < 4) {
        key = kKeys[data[0]];
        file = rest;
    } else {
        const size_t end = rest.find('\0');
        key = rest.substr(0, end);
        file = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    const std::vector<char> content = Terminated(file);
    const std::vector<char> keyBlock = Terminated(key);

    using installsupport::internal::FindSettingValue;
    installsupport::internal::SettingValue value{nullptr, 0};
    const bool found = FindSettingValue(content.data(), keyBlock.data(), value);
    const PlainValue plain = Plain(file, key);
    if (found != plain.found) {
        Disagreement(found ? "a value where none stands" : "no value where one stands", data, size);
    }
    if (found && (value.bytes != content.data() + plain.offset || value.length != plain.length)) {
        Disagreement("the value's span", data, size);
    }
    return 0;
}
