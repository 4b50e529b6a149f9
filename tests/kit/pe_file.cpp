// SPDX-License-Identifier: MIT
#include "pe_file.h"

#include <algorithm>

#include "files.h"

namespace {

// The caller picks the type by the header's magic, because the two layouts differ. The directories
// are copied only if the header counts at least 14 entries, since the delay import entry has index
// 13.
template <typename Optional>
bool ReadOptionalHeader(PeFile* pe, size_t at)
{
    Optional optional;
    if (!ReadAt(pe->bytes, at, &optional)) {
        return false;
    }
    pe->subsystem = optional.Subsystem;
    if (optional.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT) {
        pe->imports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        pe->delayImports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    }
    return true;
}

}  // namespace

size_t PeFile::Offset(DWORD rva) const
{
    for (const IMAGE_SECTION_HEADER& section : sections) {
        const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
        // The first comparison keeps the unsigned subtraction from wrapping. With a section at
        // address 0x1000 and file position 0x400, address 0x1010 gives 0x410.
        if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size) {
            return rva - section.VirtualAddress + section.PointerToRawData;
        }
    }
    return 0;
}

std::string PeFile::StringAt(DWORD rva) const
{
    const size_t at = Offset(rva);
    if (at == 0 || at >= bytes.size()) {
        return std::string();
    }
    // The string's own terminator ends the copy if the file has no zero byte after this point.
    return std::string(bytes.c_str() + at);
}

long long PeFile::SectionBytes(const char* name) const
{
    // Section names are eight bytes, padded with zeros.
    unsigned char padded[IMAGE_SIZEOF_SHORT_NAME] = {};
    for (size_t i = 0; i < sizeof padded && name[i] != '\0'; ++i) {
        padded[i] = static_cast<unsigned char>(name[i]);
    }
    long long total = 0;
    for (const IMAGE_SECTION_HEADER& section : sections) {
        if (memcmp(section.Name, padded, sizeof padded) == 0) {
            total += section.SizeOfRawData;
        }
    }
    return total;
}

bool ReadPe(const std::wstring& path, PeFile* pe)
{
    pe->bytes = ReadFileBytes(path);
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    if (!ReadAt(pe->bytes, 0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !ReadAt(pe->bytes, static_cast<size_t>(dos.e_lfanew), &signature) ||
        signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(pe->bytes, static_cast<size_t>(dos.e_lfanew) + sizeof signature, &header)) {
        return false;
    }
    pe->machine = header.Machine;
    const size_t optional = static_cast<size_t>(dos.e_lfanew) + sizeof signature + sizeof header;
    WORD magic = 0;
    ReadAt(pe->bytes, optional, &magic);
    bool read = false;
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        read = ReadOptionalHeader<IMAGE_OPTIONAL_HEADER64>(pe, optional);
    } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        read = ReadOptionalHeader<IMAGE_OPTIONAL_HEADER32>(pe, optional);
    }
    // The table's place follows from the size the file header states, not from the size of the
    // structure read above.
    const size_t table = optional + header.SizeOfOptionalHeader;
    pe->sections.resize(header.NumberOfSections);
    for (WORD i = 0; read && i < header.NumberOfSections; ++i) {
        if (!ReadAt(pe->bytes, table + i * sizeof(IMAGE_SECTION_HEADER), &pe->sections[i])) {
            return false;
        }
    }
    return read;
}
