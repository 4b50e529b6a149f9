// SPDX-License-Identifier: MIT
#include "guarded_buffer.h"

#include <windows.h>

#include <stdlib.h>

#include "internal/wide_block.h"

using installsupport::internal::StampWideBlock;
using installsupport::internal::WideBlockHeader;

namespace {
size_t PageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
}  // namespace

GuardedBuffer::GuardedBuffer(size_t characters, Shape shape) : capacity_(characters)
{
    const size_t page = PageSize();
    const size_t header = shape == Shape::LibraryBlock ? sizeof(WideBlockHeader) : 0;
    const size_t used = header + characters * sizeof(wchar_t);
    // Rounds up to whole pages. With 4096-byte pages, 10 plain characters use 20 bytes: one data
    // page, 8192 bytes in total, and the text starts at offset 4076.
    const size_t dataPages = (used + page - 1) / page;
    const size_t total = (dataPages + 1) * page;
    region_ = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (region_ == nullptr) {
        abort();
    }
    auto* base = static_cast<unsigned char*>(region_);
    DWORD previous = 0;
    if (!VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &previous)) {
        abort();
    }
    unsigned char* end = base + dataPages * page;
    characters_ = reinterpret_cast<wchar_t*>(end - characters * sizeof(wchar_t));
    if (shape == Shape::LibraryBlock) {
        StampWideBlock(characters_, characters);
    }
}

GuardedBuffer::~GuardedBuffer()
{
    VirtualFree(region_, 0, MEM_RELEASE);
}

void GuardedBuffer::Fill(wchar_t sentinel)
{
    for (size_t i = 0; i < capacity_; ++i) {
        characters_[i] = sentinel;
    }
}

bool GuardedBuffer::Holds(wchar_t sentinel, size_t from) const
{
    // A start at or past the capacity leaves nothing to check and gives true.
    for (size_t at = from; at < capacity_; ++at) {
        if (characters_[at] != sentinel) {
            return false;
        }
    }
    return true;
}

bool GuardedBuffer::TerminatedText(std::wstring& text) const
{
    // The search stops at the capacity, since reading on would touch the guard page.
    for (size_t at = 0; at < capacity_; ++at) {
        if (characters_[at] == L'\0') {
            text.assign(characters_, at);
            return true;
        }
    }
    return false;
}
