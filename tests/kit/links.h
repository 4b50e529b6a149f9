// SPDX-License-Identifier: MIT
// Reads shell links (.lnk files) back for the tests, in two ways that share
// no code with the library or with each other: through the platform's shell
// link object, and by parsing the bytes of the file format ourselves.
#pragma once

#include <string>
#include <vector>

// LinkFlags bits of the file header.
constexpr unsigned kHasLinkTargetIdList = 0x00000001;
constexpr unsigned kHasLinkInfo = 0x00000002;
constexpr unsigned kHasName = 0x00000004;
constexpr unsigned kHasRelativePath = 0x00000008;
constexpr unsigned kHasWorkingDir = 0x00000010;
constexpr unsigned kHasArguments = 0x00000020;
constexpr unsigned kHasIconLocation = 0x00000040;
constexpr unsigned kIsUnicode = 0x00000080;
constexpr unsigned kHasExpString = 0x00000200;

struct LinkFields {
    std::wstring target;  // without quotes
    std::wstring arguments;
    std::wstring workingDirectory;  // as stored, environment variables unexpanded
    std::wstring description;
    std::wstring iconLocation;
    int iconIndex = 0;
    int showCommand = 0;
    bool readOk = false;

    // Filled by ReadLinkFile only.
    unsigned linkFlags = 0;  // header LinkFlags (the bits above)
    std::wstring relativePath;
    std::wstring linkInfoPath;       // base path + suffix of the LinkInfo, if any
    std::wstring idListPath;         // file-system path the target ID list names; empty if none
    std::wstring environmentTarget;  // target of the environment variable block, if any
    std::string error;               // why readOk is false
};

// IPersistFile::Load + the IShellLinkW getters (raw path, unexpanded working
// directory). Initialises COM on the calling thread for the call when it is
// not yet; readOk is false when the object cannot be created or loading fails.
// Wine's IPersistFile::Load does not read the show command: there the
// showCommand of this reader is the object's default, SW_SHOWNORMAL.
LinkFields ReadLinkThroughShell(const std::wstring& path);

// Parses the file's bytes. Every read is bounded by the size of the file: a
// truncated or malformed file gives readOk false and a reason in `error`.
// One trailing zero of a stored string is dropped (Wine counts and stores the
// terminator). The target is the LinkInfo path; when the LinkInfo holds it in
// the ANSI code page only (as Wine writes it), the ID list's Unicode path
// takes its place if it converts to the same ANSI text; without a LinkInfo
// the target is the ID list's path.
LinkFields ReadLinkFile(const std::wstring& path);
LinkFields ParseLinkBytes(const std::string& bytes);

// Names of the common fields (target to readOk) whose values differ.
std::vector<std::string> DifferingFields(const LinkFields& a, const LinkFields& b);
