// SPDX-License-Identifier: MIT
// The headers of a PE file, walked from its bytes: every read is bounded by
// the size of the file.
#pragma once

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

// Copies a T from `offset`; false when the bytes end before it does.
template <typename T>
bool ReadAt(const std::string& bytes, size_t offset, T* value)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        return false;
    }
    memcpy(value, bytes.data() + offset, sizeof(T));
    return true;
}

struct PeFile {
    std::string bytes;
    WORD machine = 0;
    WORD subsystem = 0;
    IMAGE_DATA_DIRECTORY imports{};
    IMAGE_DATA_DIRECTORY delayImports{};
    std::vector<IMAGE_SECTION_HEADER> sections;

    // File offset of a relative virtual address; 0 when no section holds it.
    size_t Offset(DWORD rva) const;
    // The zero-terminated text at a relative virtual address; empty when no
    // section holds it.
    std::string StringAt(DWORD rva) const;
    // The bytes the file holds for the sections of this name (".rsrc").
    long long SectionBytes(const char* name) const;
};

// Reads the file and walks its DOS, file and optional headers and the
// section table; false when it is no PE file of 32 or 64 bits or a header
// runs past its end.
bool ReadPe(const std::wstring& path, PeFile* pe);
