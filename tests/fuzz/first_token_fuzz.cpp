// SPDX-License-Identifier: MIT
// The first token's scanner against a plain statement of it, written from
// internal/first_token.h: the run of characters other than the six white
// space characters that follows any leading white space, each byte one
// character; none when it is longer than the capacity leaves room for; the
// string ending at a zero byte; nothing read past the character after it.
//
// An input is one byte that sets the capacity (2 to 64 characters), then
// the bytes of the text, which lie in a heap block of exactly their size;
// the token's buffer holds exactly the capacity, so that a read past the
// text or a write past the buffer is reported.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disagreement.h"
#include "internal/first_token_scanner.h"

namespace {

// ------------------------------------------------------ the plain statement

bool IsWhiteSpace(uint8_t byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

struct PlainToken {
    std::wstring token;
    size_t mostRead;
};

PlainToken Plain(const std::vector<uint8_t>& text, size_t capacity)
{
    size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start])) {
        ++start;
    }
    size_t end = start;
    while (end < text.size() && !IsWhiteSpace(text[end])) {
        ++end;
    }
    PlainToken plain{std::wstring(), std::min(end + 1, text.size())};
    if (end - start > capacity - 1) {
        return plain;
    }
    for (size_t at = start; at < end && text[at] != 0; ++at) {
        plain.token += static_cast<wchar_t>(text[at]);
    }
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t capacity = 2 + data[0] % 63;
    const std::vector<uint8_t> text(data + 1, data + size);

    constexpr wchar_t kUnwritten = static_cast<wchar_t>(0xFDD0);
    std::vector<wchar_t> token(capacity, kUnwritten);
    installsupport::internal::MemoryBytes source(text.data(), text.size());
    installsupport::internal::ScanFirstToken(source, token.data(), capacity);

    const auto terminator = std::find(token.begin(), token.end(), L'\0');
    if (terminator == token.end()) {
        Disagreement("no terminator within the capacity", data, size);
    }
    const PlainToken plain = Plain(text, capacity);
    if (std::wstring(token.begin(), terminator) != plain.token) {
        Disagreement("the token", data, size);
    }
    if (source.Taken() > plain.mostRead) {
        Disagreement("read past the character after the token", data, size);
    }
    return 0;
}
