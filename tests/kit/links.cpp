// SPDX-License-Identifier: MIT
#include "links.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdint.h>
#include <string.h>

#include "com.h"
#include "files.h"

namespace {

// ---- through the shell link object ----

// Larger than anything a link stores (INFOTIPSIZE for the description,
// MAX_PATH for paths), so that no getter truncates.
const int kTextCapacity = 32768;

LinkFields ReadThroughShell(const std::wstring& path)
{
    LinkFields fields;
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out()))) {
        return fields;
    }
    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file->Load(path.c_str(), STGM_READ))) {
        return fields;
    }
    std::vector<wchar_t> text(kTextCapacity, L'\0');
    const auto take = [&text](HRESULT result, std::wstring& into) {
        if (FAILED(result)) {
            return false;
        }
        text.back() = L'\0';
        into = text.data();
        text[0] = L'\0';
        return true;
    };
    bool ok = take(link->GetPath(text.data(), kTextCapacity, nullptr, SLGP_RAWPATH), fields.target);
    ok = take(link->GetArguments(text.data(), kTextCapacity), fields.arguments) && ok;
    ok = take(link->GetWorkingDirectory(text.data(), kTextCapacity), fields.workingDirectory) && ok;
    ok = take(link->GetDescription(text.data(), kTextCapacity), fields.description) && ok;
    int iconIndex = 0;
    ok = take(link->GetIconLocation(text.data(), kTextCapacity, &iconIndex), fields.iconLocation) &&
         ok;
    fields.iconIndex = iconIndex;
    int showCommand = 0;
    ok = SUCCEEDED(link->GetShowCmd(&showCommand)) && ok;
    fields.showCommand = showCommand;
    fields.readOk = ok;
    return fields;
}

// ---- the file format ----

const size_t kHeaderSize = 0x4C;
// A LinkInfo header of 0x1C bytes holds seven 32-bit fields; one of 0x24 bytes or more adds the
// offsets of the Unicode base path and suffix.
const size_t kMinimumLinkInfoHeader = 0x1C;
const size_t kUnicodeLinkInfoHeader = 0x24;
const uint32_t kEnvironmentBlock = 0xA0000001;
const uint32_t kFileEntryExtension = 0xBEEF0004;
const unsigned char kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const unsigned char kMyComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                            0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// Strings of the file that are not Unicode are in the ANSI code page.
std::wstring FromCodePage(const std::string& text)
{
    return Widen(text, CP_ACP);
}

std::string ToCodePage(const std::wstring& text)
{
    return Narrow(text, CP_ACP);
}

// A byte range of the file. Every read checks the range first; offsets come
// from the file and may be anything.
class Span {
public:
    Span(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    bool Has(size_t offset, size_t count) const
    {
        return offset <= size_ && count <= size_ - offset;
    }
    // Only after Has(offset, count).
    Span Sub(size_t offset, size_t count) const { return Span(data_ + offset, count); }
    bool Equals(size_t offset, const unsigned char* bytes, size_t count) const
    {
        return Has(offset, count) && memcmp(data_ + offset, bytes, count) == 0;
    }
    bool U8(size_t offset, unsigned& value) const
    {
        if (!Has(offset, 1)) {
            return false;
        }
        value = data_[offset];
        return true;
    }
    bool U16(size_t offset, unsigned& value) const
    {
        if (!Has(offset, 2)) {
            return false;
        }
        value = data_[offset] | (static_cast<unsigned>(data_[offset + 1]) << 8);
        return true;
    }
    bool U32(size_t offset, uint32_t& value) const
    {
        if (!Has(offset, 4)) {
            return false;
        }
        value = static_cast<uint32_t>(data_[offset]) |
                (static_cast<uint32_t>(data_[offset + 1]) << 8) |
                (static_cast<uint32_t>(data_[offset + 2]) << 16) |
                (static_cast<uint32_t>(data_[offset + 3]) << 24);
        return true;
    }
    // Single-byte characters up to a terminator that lies inside the span;
    // `end` is the offset just past the terminator.
    bool NarrowZ(size_t offset, std::string& text, size_t* end = nullptr) const
    {
        for (size_t at = offset; at < size_; ++at) {
            if (data_[at] == 0) {
                text.assign(reinterpret_cast<const char*>(data_ + offset), at - offset);
                if (end != nullptr) {
                    *end = at + 1;
                }
                return true;
            }
        }
        return false;
    }
    bool WideZ(size_t offset, std::wstring& text, size_t* end = nullptr) const
    {
        std::wstring collected;
        for (size_t at = offset; Has(at, 2); at += 2) {
            unsigned unit = 0;
            U16(at, unit);
            if (unit == 0) {
                text = collected;
                if (end != nullptr) {
                    *end = at + 2;
                }
                return true;
            }
            collected.push_back(static_cast<wchar_t>(unit));
        }
        return false;
    }
    // Only after Has(offset, count).
    std::string Narrow(size_t offset, size_t count) const
    {
        return std::string(reinterpret_cast<const char*>(data_ + offset), count);
    }
    // Only after Has(offset, 2 * characters).
    std::wstring Wide(size_t offset, size_t characters) const
    {
        std::wstring text;
        for (size_t i = 0; i < characters; ++i) {
            unsigned unit = 0;
            U16(offset + 2 * i, unit);
            text.push_back(static_cast<wchar_t>(unit));
        }
        return text;
    }

private:
    const unsigned char* data_;
    size_t size_;
};

// The long name of a file-system item: Windows keeps it in the 0xBEEF0004
// extension block at an offset that grows with the block's version; Wine
// writes the same block with version and signature left zero and the name
// where version 3 has it. Items without a readable long name give the
// primary name.
std::wstring FileEntryName(const Span& item)
{
    unsigned type = 0;
    item.U8(2, type);
    const size_t primaryAt = 14;
    std::wstring primary;
    size_t end = 0;
    if (type & 0x04) {
        if (!item.WideZ(primaryAt, primary, &end)) {
            return std::wstring();
        }
    } else {
        std::string narrow;
        if (!item.NarrowZ(primaryAt, narrow, &end)) {
            return std::wstring();
        }
        primary = FromCodePage(narrow);
    }
    const size_t extension = (end + 1) & ~static_cast<size_t>(1);
    unsigned blockSize = 0;
    unsigned version = 0;
    uint32_t signature = 0;
    if (!item.U16(extension, blockSize) || blockSize < 8 || !item.Has(extension, blockSize) ||
        !item.U16(extension + 2, version) || !item.U32(extension + 4, signature)) {
        return primary;
    }
    size_t nameAt = 0;
    if (signature == kFileEntryExtension && version >= 3) {
        nameAt = 18 + (version >= 7 ? 18 : 0) + 2 + (version >= 8 ? 4 : 0) + (version >= 9 ? 4 : 0);
    } else if (signature == 0 && version == 0) {
        nameAt = 20;
    }
    std::wstring longName;
    if (nameAt != 0 && item.Sub(extension, blockSize).WideZ(nameAt, longName) &&
        !longName.empty()) {
        return longName;
    }
    return primary;
}

// The path of an ID list that starts at My Computer and a drive and goes on
// through file-system items; empty for any other list.
std::wstring PathFromIdList(const std::vector<Span>& items)
{
    unsigned type = 0;
    // Byte 2 of an item is its type. The first item must have type 0x1F and carry the My Computer
    // identifier at offset 4.
    if (items.size() < 2 || !items[0].U8(2, type) || type != 0x1F ||
        !items[0].Equals(4, kMyComputerClsid, sizeof kMyComputerClsid)) {
        return std::wstring();
    }
    std::string drive;
    // The mask keeps the bits that tell the class of an item and drops the rest: 0x2F gives 0x20,
    // a drive, and 0x31 or 0x32 gives 0x30, a file-system item. The drive text, such as C:\,
    // starts right after the type byte.
    if (!items[1].U8(2, type) || (type & 0x70) != 0x20 || !items[1].NarrowZ(3, drive) ||
        drive.size() < 2 || drive[1] != ':') {
        return std::wstring();
    }
    std::wstring path = FromCodePage(drive);
    if (path.back() != L'\\') {
        path.push_back(L'\\');
    }
    for (size_t i = 2; i < items.size(); ++i) {
        // One item of another class or without a name empties the whole result, since a path with
        // a part left out would name something else.
        if (!items[i].U8(2, type) || (type & 0x70) != 0x30) {
            return std::wstring();
        }
        const std::wstring name = FileEntryName(items[i]);
        if (name.empty()) {
            return std::wstring();
        }
        path += name;
        // A separator goes between names but not after the last: C:\, a and b.exe give C:\a\b.exe.
        // A list of only the drive gives C:\.
        if (i + 1 < items.size()) {
            path.push_back(L'\\');
        }
    }
    return path;
}

class LinkParser {
public:
    LinkParser(const Span& file, LinkFields& fields) : file_(file), fields_(fields) {}

    bool Parse()
    {
        uint32_t headerSize = 0;
        if (!file_.U32(0, headerSize) || !file_.Has(0, kHeaderSize)) {
            return Fail("shorter than the header");
        }
        if (headerSize != kHeaderSize) {
            return Fail("header size is not 0x4C");
        }
        if (!file_.Equals(4, kShellLinkClsid, sizeof kShellLinkClsid)) {
            return Fail("not the shell link class identifier");
        }
        uint32_t flags = 0;
        uint32_t iconIndex = 0;
        uint32_t showCommand = 0;
        // These results need no check: the whole header is known to be present, and the last field
        // read ends at 0x40, below 0x4C.
        file_.U32(0x14, flags);
        file_.U32(0x38, iconIndex);
        file_.U32(0x3C, showCommand);
        fields_.linkFlags = flags;
        // The index is signed in the file: 0xFFFFFFFB becomes -5.
        fields_.iconIndex = static_cast<int32_t>(iconIndex);
        fields_.showCommand = static_cast<int>(showCommand);

        // No section has a stored position. Each begins where the one before it ended, so a
        // section announced by its flag must be walked even if its content were not wanted.
        size_t at = kHeaderSize;
        if ((flags & kHasLinkTargetIdList) && !ParseIdList(at)) {
            return false;
        }
        if ((flags & kHasLinkInfo) && !ParseLinkInfo(at)) {
            return false;
        }
        const bool unicode = (flags & kIsUnicode) != 0;
        // The rows stand in the order in which the strings follow each other in the file. Swapping
        // two would put the texts into the wrong fields without any error, since every string has
        // the same layout.
        const struct {
            unsigned flag;
            std::wstring* into;
        } strings[] = {
            {kHasName, &fields_.description},
            {kHasRelativePath, &fields_.relativePath},
            {kHasWorkingDir, &fields_.workingDirectory},
            {kHasArguments, &fields_.arguments},
            {kHasIconLocation, &fields_.iconLocation},
        };
        for (const auto& s : strings) {
            if ((flags & s.flag) && !ReadCountedString(at, unicode, *s.into)) {
                return false;
            }
        }
        if (!ParseExtraData(at)) {
            return false;
        }

        if (flags & kHasLinkInfo) {
            fields_.target = fields_.linkInfoPath;
            // A LinkInfo without Unicode paths has lost the characters that the code page lacks.
            // If the ID list path converts to exactly the same bytes, it is the same path in full
            // and is preferred: D:\Ж\a.exe on code page 1252 gives D:\?\a.exe, matches, and keeps
            // its Ж. If the bytes differ, the LinkInfo path stands.
            if (!linkInfoUnicode_ && !fields_.idListPath.empty() &&
                ToCodePage(fields_.idListPath) == linkInfoNarrow_) {
                fields_.target = fields_.idListPath;
            }
        } else {
            fields_.target = fields_.idListPath;
        }
        return true;
    }

private:
    bool Fail(const char* why)
    {
        fields_.error = why;
        return false;
    }

    bool ParseIdList(size_t& at)
    {
        unsigned listSize = 0;
        if (!file_.U16(at, listSize)) {
            return Fail("ID list size cut off");
        }
        // The stored size covers the items and the terminator but not its own two bytes. Items of
        // 20 and 25 bytes give 20 + 25 + 2 = 47, and the offset moves on by 49.
        if (!file_.Has(at + 2, listSize)) {
            return Fail("ID list runs past the end of the file");
        }
        const Span list = file_.Sub(at + 2, listSize);
        std::vector<Span> items;
        size_t item = 0;
        for (;;) {
            unsigned itemSize = 0;
            if (!list.U16(item, itemSize)) {
                return Fail("ID list without its terminator");
            }
            if (itemSize == 0) {
                item += 2;
                break;
            }
            // An item's size includes its own two bytes, so 1 cannot be right.
            if (itemSize < 2 || !list.Has(item, itemSize)) {
                return Fail("ID list item runs past its list");
            }
            items.push_back(list.Sub(item, itemSize));
            item += itemSize;
        }
        // Bytes left after the terminator mean that the size and the items disagree.
        if (item != list.size()) {
            return Fail("ID list size does not match its items");
        }
        // A well-formed list that does not lead from a drive to a file is no failure; its path is
        // just empty.
        fields_.idListPath = PathFromIdList(items);
        at += 2 + listSize;
        return true;
    }

    bool ParseLinkInfo(size_t& at)
    {
        uint32_t infoSize = 0;
        if (!file_.U32(at, infoSize)) {
            return Fail("LinkInfo size cut off");
        }
        if (infoSize < kMinimumLinkInfoHeader || !file_.Has(at, infoSize)) {
            return Fail("LinkInfo runs past the end of the file");
        }
        const Span info = file_.Sub(at, infoSize);
        uint32_t headerSize = 0;
        uint32_t infoFlags = 0;
        uint32_t volumeAt = 0;
        uint32_t baseAt = 0;
        uint32_t networkAt = 0;
        uint32_t suffixAt = 0;
        info.U32(4, headerSize);
        info.U32(8, infoFlags);
        info.U32(12, volumeAt);
        info.U32(16, baseAt);
        info.U32(20, networkAt);
        info.U32(24, suffixAt);
        if (headerSize < kMinimumLinkInfoHeader || headerSize > infoSize) {
            return Fail("LinkInfo header size out of range");
        }
        const bool unicodeOffsets = headerSize >= kUnicodeLinkInfoHeader;
        uint32_t baseUnicodeAt = 0;
        uint32_t suffixUnicodeAt = 0;
        if (unicodeOffsets &&
            (!info.U32(0x1C, baseUnicodeAt) || !info.U32(0x20, suffixUnicodeAt))) {
            return Fail("LinkInfo header cut off");
        }

        std::wstring base;
        std::string narrowBase;
        bool network = false;
        if (infoFlags & 0x1) {
            uint32_t volumeSize = 0;
            if (!info.U32(volumeAt, volumeSize) || volumeSize < 0x10 ||
                !info.Has(volumeAt, volumeSize)) {
                return Fail("volume ID lies outside the LinkInfo");
            }
            if (!info.NarrowZ(baseAt, narrowBase)) {
                return Fail("local base path lies outside the LinkInfo");
            }
            base = FromCodePage(narrowBase);
            if (unicodeOffsets) {
                if (!info.WideZ(baseUnicodeAt, base)) {
                    return Fail("Unicode local base path lies outside the LinkInfo");
                }
                linkInfoUnicode_ = true;
            }
        } else if (infoFlags & 0x2) {
            network = true;
            uint32_t networkSize = 0;
            if (!info.U32(networkAt, networkSize) || networkSize < 0x14 ||
                !info.Has(networkAt, networkSize)) {
                return Fail("network link lies outside the LinkInfo");
            }
            const Span link = info.Sub(networkAt, networkSize);
            uint32_t nameAt = 0;
            link.U32(8, nameAt);
            if (!link.NarrowZ(nameAt, narrowBase)) {
                return Fail("network name lies outside its structure");
            }
            base = FromCodePage(narrowBase);
            uint32_t nameUnicodeAt = 0;
            if (nameAt > 0x14) {
                if (!link.U32(0x14, nameUnicodeAt) || !link.WideZ(nameUnicodeAt, base)) {
                    return Fail("Unicode network name lies outside its structure");
                }
                linkInfoUnicode_ = true;
            }
        }

        std::wstring suffix;
        std::string narrowSuffix;
        if (infoFlags & 0x3) {
            if (!info.NarrowZ(suffixAt, narrowSuffix)) {
                return Fail("common path suffix lies outside the LinkInfo");
            }
            suffix = FromCodePage(narrowSuffix);
            if (unicodeOffsets && suffixUnicodeAt != 0 && !info.WideZ(suffixUnicodeAt, suffix)) {
                return Fail("Unicode common path suffix lies outside the LinkInfo");
            }
        }
        // A share name and the path below it are two parts; a local base path
        // already holds the whole path and the suffix is appended as it is.
        const bool separate = network && !base.empty() && !suffix.empty() && base.back() != L'\\';
        fields_.linkInfoPath = base + (separate ? L"\\" : L"") + suffix;
        linkInfoNarrow_ = narrowBase + (separate ? "\\" : "") + narrowSuffix;
        at += infoSize;
        return true;
    }

    // Wine counts the terminator in the length and stores it; Windows does
    // neither. One trailing zero is therefore not part of the text.
    bool ReadCountedString(size_t& at, bool unicode, std::wstring& into)
    {
        unsigned characters = 0;
        if (!file_.U16(at, characters)) {
            return Fail("string length cut off");
        }
        // The count is in characters, two bytes each if Unicode and one otherwise. It is at most
        // 65535, so the product cannot overflow.
        const size_t bytes = characters * (unicode ? 2u : 1u);
        if (!file_.Has(at + 2, bytes)) {
            return Fail("string runs past the end of the file");
        }
        if (unicode) {
            into = file_.Wide(at + 2, characters);
        } else {
            into = FromCodePage(file_.Narrow(at + 2, bytes));
        }
        if (!into.empty() && into.back() == L'\0') {
            into.pop_back();
        }
        // Moves by the stored length, not by the trimmed text: a Unicode string of 5 characters
        // takes 2 + 10 bytes even if its last one was a dropped zero.
        at += 2 + bytes;
        return true;
    }

    bool ParseExtraData(size_t& at)
    {
        for (;;) {
            uint32_t blockSize = 0;
            if (!file_.U32(at, blockSize)) {
                return Fail("extra data without its terminal block");
            }
            // Any size below 4 ends the list. Sizes 4 to 7 cannot hold the size and signature that
            // a block begins with and count as damage.
            if (blockSize < 4) {
                return true;
            }
            if (blockSize < 8 || !file_.Has(at, blockSize)) {
                return Fail("extra data block runs past the end of the file");
            }
            uint32_t signature = 0;
            file_.U32(at + 4, signature);
            // The block is 8 bytes of size and signature, 260 bytes of narrow text and 520 of wide
            // text: 8 + 260 + 520 = 788, or 0x314. This test makes both Sub calls below valid.
            if (signature == kEnvironmentBlock && blockSize >= 0x314) {
                const Span block = file_.Sub(at, blockSize);
                std::string narrow;
                std::wstring wide;
                if (block.Sub(8, 260).NarrowZ(0, narrow)) {
                    fields_.environmentTarget = FromCodePage(narrow);
                }
                // The wide text wins when it is present and not empty; otherwise the narrow one
                // stays.
                if (block.Sub(268, 520).WideZ(0, wide) && !wide.empty()) {
                    fields_.environmentTarget = wide;
                }
            }
            // Blocks with other signatures are passed over by size. Since the size is at least 8
            // here, the loop always advances.
            at += blockSize;
        }
    }

    // A reference to the caller's span, which must live as long as the parser.
    const Span& file_;
    LinkFields& fields_;
    bool linkInfoUnicode_ = false;
    std::string linkInfoNarrow_;
};

}  // namespace

LinkFields ReadLinkThroughShell(const std::wstring& path)
{
    // The interface pointers are locals of ReadThroughShell, so they are gone before com is
    // destroyed.
    ComScope com;
    return ReadThroughShell(path);
}

LinkFields ParseLinkBytes(const std::string& bytes)
{
    LinkFields fields;
    const Span file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!LinkParser(file, fields).Parse()) {
        // Nothing of a file that failed is worth comparing.
        LinkFields failed;
        failed.error = fields.error;
        return failed;
    }
    fields.readOk = true;
    return fields;
}

LinkFields ReadLinkFile(const std::wstring& path)
{
    // Checked apart because ReadFileBytes gives an empty string for a missing file, which would be
    // reported as shorter than the header.
    if (!FileExists(path)) {
        LinkFields missing;
        missing.error = "no such file";
        return missing;
    }
    return ParseLinkBytes(ReadFileBytes(path));
}

std::vector<std::string> DifferingFields(const LinkFields& a, const LinkFields& b)
{
    std::vector<std::string> names;
    const auto check = [&names](bool same, const char* name) {
        if (!same) {
            names.push_back(name);
        }
    };
    // Only the fields that both readers fill are compared. Link flags, the separate paths and the
    // error text come from the parser alone and would differ every time against a result from the
    // shell.
    check(a.readOk == b.readOk, "readOk");
    check(a.target == b.target, "target");
    check(a.arguments == b.arguments, "arguments");
    check(a.workingDirectory == b.workingDirectory, "workingDirectory");
    check(a.description == b.description, "description");
    check(a.iconLocation == b.iconLocation, "iconLocation");
    check(a.iconIndex == b.iconIndex, "iconIndex");
    check(a.showCommand == b.showCommand, "showCommand");
    return names;
}
