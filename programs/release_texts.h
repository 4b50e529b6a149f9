// SPDX-License-Identifier: MIT
// What both programs read of their release before they touch the Start
// Menu, in buffers they own: a pass that cannot have a text whole does
// nothing rather than work with an empty one.
#pragma once

#include <windows.h>

#include <utility>

#include <InstallSupport/layout.h>

// A buffer of the library's allocator, released with FreeWide when the
// pass ends; empty when the allocation failed.
class OwnedWide {
public:
    explicit OwnedWide(wchar_t* text) : text_(text) {}
    OwnedWide(OwnedWide&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    OwnedWide(const OwnedWide&) = delete;
    OwnedWide& operator=(const OwnedWide&) = delete;
    OwnedWide& operator=(OwnedWide&&) = delete;
    ~OwnedWide() { FreeWide(&text_); }

    wchar_t* get() const { return text_; }
    wchar_t** address() { return &text_; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    wchar_t* text_;
};

// The Start Menu folder name, or no buffer. The name is read twice, for its
// size and then for its value; when the two readings disagree, or a name
// was announced and none arrived, the settings changed or could not be read
// in between. An empty name then stands for settings without one, and
// would lead to the links of another release, in <Programs>\KZM. So does
// a settings file that is there but could not be read, which the reader
// tells by the last-error value it leaves.
inline OwnedWide ReadStartMenuFolderName()
{
    const int size = GetStartMenuFolderName(nullptr);
    if (GetLastError() != ERROR_SUCCESS) {
        return OwnedWide(nullptr);
    }
    OwnedWide name(AllocateWide(static_cast<unsigned int>(size)));
    if (!name || GetStartMenuFolderName(name.address()) != size ||
        GetLastError() != ERROR_SUCCESS || (size > 1) != (name.get()[0] != L'\0')) {
        return OwnedWide(nullptr);
    }
    return name;
}

// The release root, four folder levels above the executable's folder, or no
// buffer when it is unknown (an executable path too long to read whole):
// every path built on it would be drive-relative, and no settings readable.
inline OwnedWide ReadInstallRoot()
{
    const int capacity = GetInstallRoot(nullptr, 0);
    OwnedWide root(AllocateWide(static_cast<unsigned int>(capacity)));
    if (!root || GetInstallRoot(root.get(), capacity) != 0 || root.get()[0] == L'\0') {
        return OwnedWide(nullptr);
    }
    return root;
}
