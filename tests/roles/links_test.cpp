// SPDX-License-Identifier: MIT
// The two link readers of the test support: links saved with the raw shell
// link API read back through the shell and from the bytes, a file laid out
// as Windows writes it, and files cut short or corrupted.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "com.h"
#include "com_test.h"
#include "files.h"
#include "links.h"
#include "start_menu.h"

namespace {

struct LinkCase {
    const char* name;
    std::wstring setPath;      // as given to SetPath, quotes and all
    const wchar_t* arguments;  // null: SetArguments is not called
    const wchar_t* workingDirectory;
    const wchar_t* description;
    const wchar_t* iconPath;  // passed as it is, null included
    int iconIndex;
    int showCommand;
    std::wstring expectedTarget;
};

bool SaveLink(const std::wstring& file, const LinkCase& c)
{
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out()))) {
        return false;
    }
    link->SetPath(c.setPath.c_str());
    if (c.arguments != nullptr) {
        link->SetArguments(c.arguments);
    }
    link->SetWorkingDirectory(c.workingDirectory);
    link->SetDescription(c.description);
    link->SetIconLocation(c.iconPath, c.iconIndex);
    link->SetShowCmd(c.showCommand);
    ComRef<IPersistFile> persist;
    return SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.out())) &&
           SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// What survives a trip through the ANSI code page.
std::wstring ThroughCodePage(const std::wstring& text)
{
    return Widen(Narrow(text, CP_ACP), CP_ACP);
}

class LinksTest : public ComTest {
protected:
    void SetUp() override
    {
        MakeDirectories(folder_.path() + L"\\Program Files x");
        ASSERT_TRUE(WriteFileBytes(existingTarget_, "MZ"));
    }

    std::wstring LinkPath(const std::wstring& name) const
    {
        return folder_.path() + L"\\" + name + L".lnk";
    }

    // A link of the product's shape, saved by the shell.
    std::string SavedLinkBytes()
    {
        const LinkCase c{"product",
                         L"\"" + existingTarget_ + L"\"",
                         L"",
                         L"%HOMEDRIVE%%HOMEPATH%",
                         L"Start QUORL KZM",
                         L"C:\\R\\kzm.ico",
                         0,
                         SW_SHOWNORMAL,
                         existingTarget_};
        const std::wstring path = LinkPath(L"sample");
        EXPECT_TRUE(SaveLink(path, c));
        return ReadFileBytes(path);
    }

    TemporaryFolder folder_{L"links"};
    const std::wstring existingTarget_ = folder_.path() + L"\\Program Files x\\KZM App.exe";
};

// ------------------------------------------------- links saved by the shell

TEST_F(LinksTest, BothReadersReturnWhatWasSet)
{
    const std::wstring cafe = folder_.path() + L"\\Caf\u00e9\\\u00dcn\u00efc\u00f8d\u00e9.exe";
    const LinkCase cases[] = {
        {"quoted existing target with blanks, empty arguments", L"\"" + existingTarget_ + L"\"",
         L"", L"%HOMEDRIVE%%HOMEPATH%", L"Start QUORL KZM", L"C:\\R 1\\KZM\\share\\images\\kzm.ico",
         0, SW_SHOWNORMAL, existingTarget_},
        {"arguments with blanks, null icon, minimized", L"C:\\Windows\\explorer.exe",
         L"C:\\Quorl\\Release 18\\KZM\\examples", L"%HOMEDRIVE%%HOMEPATH%",
         L"Open KZM Examples Folder", nullptr, 0, SW_SHOWMINNOACTIVE, L"C:\\Windows\\explorer.exe"},
        {"quoted missing target, arguments never set, empty texts",
         L"\"C:\\Nowhere at all\\KZM 2\\KZM.exe\"", nullptr, L"", L"", L"C:\\icons\\kzm.ico", 0,
         SW_SHOWNORMAL, L"C:\\Nowhere at all\\KZM 2\\KZM.exe"},
        {"icon index and show command from their own fields", L"C:\\windows\\notepad.exe", L"-x",
         L"C:\\", L"d", L"C:\\windows\\notepad.exe", 3, SW_SHOWMAXIMIZED,
         L"C:\\windows\\notepad.exe"},
        {"non-ASCII text", L"\"" + cafe + L"\"", L"--title=\u00c4 \u4e2d\u6587 \U0001F600",
         L"%USERPROFILE%\\Dossier \u00e9t\u00e9 \u65e5\u672c",
         L"Stra\u00dfe \u65e5\u672c\u8a9e \u03b2", L"C:\\ic\u00f4nes\\\u4e2d.ico", 0, SW_SHOWNORMAL,
         cafe},
    };
    int number = 0;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = LinkPath(L"case " + std::to_wstring(++number));
        ASSERT_TRUE(SaveLink(path, c));
        const LinkFields shell = ReadLinkThroughShell(path);
        const LinkFields file = ReadLinkFile(path);
        for (const LinkFields* link : {&shell, &file}) {
            SCOPED_TRACE(link == &shell ? "shell link object" : "file reader");
            ASSERT_TRUE(link->readOk) << link->error;
            EXPECT_EQ(c.expectedTarget, link->target) << "stored without its quotes";
            EXPECT_EQ(c.arguments != nullptr ? c.arguments : L"", link->arguments);
            EXPECT_EQ(c.workingDirectory, link->workingDirectory) << "stored unexpanded";
            EXPECT_EQ(c.description, link->description);
            EXPECT_EQ(c.iconPath != nullptr ? c.iconPath : L"", link->iconLocation);
            EXPECT_EQ(c.iconIndex, link->iconIndex);
            if (link == &shell && RunningOnWine()) {
                // Platform difference: Wine's IPersistFile::Load does not read
                // the show command; the object keeps its default.
                EXPECT_EQ(SW_SHOWNORMAL, link->showCommand);
            } else {
                EXPECT_EQ(c.showCommand, link->showCommand);
            }
        }
        // The ID list is a second, independent record of the target; it holds
        // the names as the file system spells them.
        EXPECT_TRUE(SamePath(c.expectedTarget, file.idListPath)) << Utf8(file.idListPath);
    }
}

TEST_F(LinksTest, TargetOutsideTheAnsiCodePageComesFromTheIdList)
{
    const std::wstring target = L"C:\\Caf\u00e9 \u4e2d \U00010330\\x.exe";
    const LinkCase c{"outside the code page", target, L"", L"", L"", nullptr, 0,
                     SW_SHOWNORMAL,           target};
    const std::wstring path = LinkPath(L"wide");
    ASSERT_TRUE(SaveLink(path, c));
    const LinkFields file = ReadLinkFile(path);
    ASSERT_TRUE(file.readOk) << file.error;
    EXPECT_EQ(target, file.target);
    EXPECT_EQ(target, file.idListPath);
    const LinkFields shell = ReadLinkThroughShell(path);
    ASSERT_TRUE(shell.readOk);
    if (RunningOnWine()) {
        // Platform difference: Wine writes the LinkInfo path in the ANSI code
        // page only and its GetPath returns that lossy copy.
        EXPECT_EQ(ThroughCodePage(target), shell.target);
        EXPECT_EQ(ThroughCodePage(target), file.linkInfoPath);
    } else {
        EXPECT_EQ(target, shell.target);
    }
}

// ------------------------------------------------- cut short and corrupted

TEST_F(LinksTest, EveryTruncationIsRejected)
{
    const std::string bytes = SavedLinkBytes();
    ASSERT_TRUE(ParseLinkBytes(bytes).readOk);
    for (size_t length = 0; length < bytes.size(); ++length) {
        const LinkFields link = ParseLinkBytes(bytes.substr(0, length));
        EXPECT_FALSE(link.readOk) << "cut to " << length << " of " << bytes.size();
        EXPECT_FALSE(link.error.empty());
        EXPECT_TRUE(link.target.empty() && link.description.empty());
    }
    // The same through real files, at the borders of the header and the end.
    const std::wstring path = LinkPath(L"cut");
    for (size_t length : {size_t{0}, size_t{1}, size_t{0x4B}, size_t{0x4C}, size_t{0x4E},
                          bytes.size() / 2, bytes.size() - 4, bytes.size() - 1}) {
        ASSERT_TRUE(WriteFileBytes(path, bytes.substr(0, length)));
        EXPECT_FALSE(ReadLinkFile(path).readOk) << "cut to " << length;
    }
    EXPECT_FALSE(ReadLinkFile(LinkPath(L"never written")).readOk);
}

TEST_F(LinksTest, CorruptedSizesAndOffsetsAreRejected)
{
    const std::string bytes = SavedLinkBytes();
    const LinkFields saved = ParseLinkBytes(bytes);
    ASSERT_TRUE(saved.readOk);
    ASSERT_EQ(kHasLinkTargetIdList | kHasLinkInfo,
              saved.linkFlags & (kHasLinkTargetIdList | kHasLinkInfo));
    const auto u16 = [&bytes](size_t at) -> size_t {
        return static_cast<unsigned char>(bytes[at]) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const size_t idList = 0x4C;
    const size_t linkInfo = idList + 2 + u16(idList);
    const size_t strings = linkInfo + u16(linkInfo);
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
        size_t width;
    } corruptions[] = {
        {"header size", 0, 0x4D, 4},
        {"class identifier", 4, 0x02, 1},
        {"ID list size past the end", idList, 0xFFFF, 2},
        {"ID list item of size 1", idList + 2, 1, 2},
        {"ID list item past its list", idList + 2, 0xFFF0, 2},
        {"ID list size short of its items", idList, static_cast<uint32_t>(u16(idList) - 2), 2},
        {"LinkInfo size past the end", linkInfo, 0x7FFFFFFF, 4},
        {"LinkInfo size below its header", linkInfo, 4, 4},
        {"LinkInfo header size beyond the LinkInfo", linkInfo + 4, 0x1000, 4},
        {"volume ID offset outside", linkInfo + 12, 0xFFFFFFF0, 4},
        {"local base path offset outside", linkInfo + 16, 0xFFFFFFF0, 4},
        {"common path suffix offset outside", linkInfo + 24, 0x10000, 4},
        {"description length past the end", strings, 0xFFFF, 2},
        {"extra data block past the end", bytes.size() - 4, 0x100, 4},
        {"extra data block of 2^32-1 bytes", bytes.size() - 4, 0xFFFFFFFF, 4},
    };
    const std::wstring path = LinkPath(L"corrupt");
    for (const auto& c : corruptions) {
        std::string corrupt = bytes;
        for (size_t i = 0; i < c.width; ++i) {
            corrupt[c.at + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        }
        ASSERT_TRUE(WriteFileBytes(path, corrupt));
        const LinkFields link = ReadLinkFile(path);
        EXPECT_FALSE(link.readOk) << c.name;
    }
}

TEST_F(LinksTest, GarbageNeverCrashesTheReader)
{
    // Text and noise are no links, for either reader.
    const std::wstring path = LinkPath(L"garbage");
    std::string noise(600, '\0');
    uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    for (const std::string& content : {std::string(), std::string("not a link\r\n"), noise}) {
        ASSERT_TRUE(WriteFileBytes(path, content));
        EXPECT_FALSE(ReadLinkFile(path).readOk);
        EXPECT_FALSE(ReadLinkThroughShell(path).readOk);
    }
    // Random bytes written over a real link must give an answer, not a fault.
    const std::string bytes = SavedLinkBytes();
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = bytes;
        for (int hits = 0; hits < 1 + round % 4; ++hits) {
            state = state * 1103515245u + 12345u;
            const size_t at = (state >> 8) % mutated.size();
            mutated[at] = static_cast<char>(state >> 24);
        }
        ParseLinkBytes(mutated);
    }
}

// ------------------------------------------------- the layout Windows writes

// Builds a link file byte by byte, in the layout that Windows writes:
// strings counted without a terminator, a LinkInfo with Unicode paths and
// file-system items whose long names sit in versioned extension blocks.
class LinkBuilder {
public:
    void U8(unsigned value) { bytes_.push_back(static_cast<char>(value)); }
    void U16(unsigned value)
    {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    void U32(uint32_t value)
    {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Zeros(size_t count) { bytes_.append(count, '\0'); }
    void Raw(const std::string& raw) { bytes_ += raw; }
    void NarrowZ(const std::string& text) { Raw(text + std::string(1, '\0')); }
    void Wide(const std::wstring& text)
    {
        for (wchar_t c : text) {
            U16(static_cast<unsigned>(c));
        }
    }
    void WideZ(const std::wstring& text)
    {
        Wide(text);
        U16(0);
    }
    size_t size() const { return bytes_.size(); }
    void Patch16(size_t at, unsigned value)
    {
        bytes_[at] = static_cast<char>(value & 0xFF);
        bytes_[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
    void Patch32(size_t at, uint32_t value)
    {
        Patch16(at, value & 0xFFFF);
        Patch16(at + 2, value >> 16);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

std::string InCodePage(const std::wstring& text)
{
    char narrow[1024];
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                          narrow, sizeof narrow, nullptr, nullptr);
    return std::string(narrow, static_cast<size_t>(bytes));
}

void FileEntry(LinkBuilder& b, unsigned type, const std::string& shortName,
               const std::wstring& longName, unsigned version)
{
    const size_t item = b.size();
    b.U16(0);  // size, patched below
    b.U8(type);
    b.U8(0);
    b.U32(0);           // file size
    b.U32(0x5A3B4C2D);  // modification time
    b.U16(type == 0x31 ? 0x10 : 0x20);
    b.NarrowZ(shortName);
    if ((b.size() - item) % 2 != 0) {
        b.U8(0);
    }
    const size_t extension = b.size();
    b.U16(0);  // block size, patched below
    b.U16(version);
    b.U32(0xBEEF0004);
    b.U32(0x5A3B4C2D);  // creation
    b.U32(0x5A3B4C2D);  // last access
    b.U16(version >= 8 ? 0x2E : 0x14);
    if (version >= 7) {
        b.U16(0);
        b.U32(0x1234);  // file reference
        b.U32(0x0001);
        b.Zeros(8);
    }
    b.U16(0);  // no localised name
    if (version >= 9) {
        b.U32(0);
    }
    if (version >= 8) {
        b.U32(0);
    }
    b.WideZ(longName);
    b.U16(static_cast<unsigned>(extension - item));
    b.Patch16(extension, static_cast<unsigned>(b.size() - extension));
    b.Patch16(item, static_cast<unsigned>(b.size() - item));
}

struct WindowsLayout {
    const char* name;
    bool unicode;  // IsUnicode strings and Unicode LinkInfo paths
    bool withLinkInfo;
    unsigned folderVersion;
    unsigned fileVersion;
};

struct LinkTexts {
    std::wstring target = L"C:\\Program Files\\KZM App \u00e9.exe";
    std::wstring relative = L"..\\..\\Program Files\\KZM App \u00e9.exe";
    std::wstring description = L"Beschreibung \u00e4";
    std::wstring workingDirectory = L"%HOMEDRIVE%%HOMEPATH%";
    std::wstring arguments = L"-a \"b c\"";
    std::wstring icon = L"%SystemRoot%\\kzm.ico";
    std::wstring environment = L"%ProgramFiles%\\KZM App \u00e9.exe";
};

std::string WindowsLink(const WindowsLayout& layout, const LinkTexts& t)
{
    LinkBuilder b;
    uint32_t flags = kHasLinkTargetIdList | kHasName | kHasRelativePath | kHasWorkingDir |
                     kHasArguments | kHasIconLocation | kHasExpString;
    flags |= layout.unicode ? kIsUnicode : 0;
    flags |= layout.withLinkInfo ? kHasLinkInfo : 0;
    b.U32(0x4C);
    b.Raw(std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    b.U32(flags);
    b.U32(0x20);  // attributes
    b.Zeros(24);  // times
    b.U32(4096);
    b.U32(static_cast<uint32_t>(-2));  // icon index
    b.U32(SW_SHOWMAXIMIZED);
    b.U16(0x0646);  // hot key
    b.Zeros(10);

    const size_t list = b.size();
    b.U16(0);
    b.U16(20);
    b.U8(0x1F);
    b.U8(0x50);
    b.Raw(std::string("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16));
    b.U16(25);
    b.U8(0x2F);
    b.NarrowZ("C:\\");
    b.Zeros(25 - 7);
    FileEntry(b, 0x31, "PROGRA~1", L"Program Files", layout.folderVersion);
    FileEntry(b, 0x32, "KZMAPP~1.EXE", L"KZM App \u00e9.exe", layout.fileVersion);
    b.U16(0);
    b.Patch16(list, static_cast<unsigned>(b.size() - list - 2));

    if (layout.withLinkInfo) {
        const size_t info = b.size();
        const uint32_t header = layout.unicode ? 0x24 : 0x1C;
        b.U32(0);  // size, patched below
        b.U32(header);
        b.U32(1);  // VolumeIDAndLocalBasePath
        b.U32(header);
        const size_t offsets = b.size();
        b.Zeros(12 + (layout.unicode ? 8 : 0));
        b.U32(0x11);  // volume ID: size, fixed drive, serial, empty label
        b.U32(3);
        b.U32(0x1234ABCD);
        b.U32(0x10);
        b.U8(0);
        b.Patch32(offsets, static_cast<uint32_t>(b.size() - info));
        b.NarrowZ(InCodePage(t.target));
        b.Patch32(offsets + 8, static_cast<uint32_t>(b.size() - info));
        b.U8(0);
        if (layout.unicode) {
            b.Patch32(offsets + 12, static_cast<uint32_t>(b.size() - info));
            b.WideZ(t.target);
            b.Patch32(offsets + 16, static_cast<uint32_t>(b.size() - info));
            b.U16(0);
        }
        b.Patch32(info, static_cast<uint32_t>(b.size() - info));
    }

    for (const std::wstring* text :
         {&t.description, &t.relative, &t.workingDirectory, &t.arguments, &t.icon}) {
        b.U16(static_cast<unsigned>(text->size()));
        if (layout.unicode) {
            b.Wide(*text);
        } else {
            b.Raw(InCodePage(*text));
        }
    }

    b.U32(0x314);
    b.U32(0xA0000001);
    const std::string narrow = InCodePage(t.environment);
    b.Raw(narrow);
    b.Zeros(260 - narrow.size());
    b.Wide(t.environment);
    b.Zeros(520 - 2 * t.environment.size());
    b.U32(0);
    return b.bytes();
}

TEST(LinkFileFormat, ReadsTheLayoutThatWindowsWrites)
{
    const WindowsLayout layouts[] = {
        {"Unicode, LinkInfo, extension blocks of Windows 10 and 7", true, true, 9, 8},
        {"Unicode, no LinkInfo, Vista extension blocks", true, false, 7, 7},
        {"code page strings, ANSI LinkInfo, XP extension blocks", false, true, 3, 3},
        {"code page strings, no LinkInfo", false, false, 3, 8},
    };
    const LinkTexts texts;
    for (const WindowsLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const LinkFields link = ParseLinkBytes(WindowsLink(layout, texts));
        ASSERT_TRUE(link.readOk) << link.error;
        EXPECT_EQ(texts.target, link.idListPath) << "long names, not the short ones";
        EXPECT_EQ(texts.target, link.target);
        EXPECT_EQ(layout.withLinkInfo ? texts.target : L"", link.linkInfoPath);
        EXPECT_EQ(texts.relative, link.relativePath);
        EXPECT_EQ(texts.description, link.description) << "no terminator to strip";
        EXPECT_EQ(texts.workingDirectory, link.workingDirectory);
        EXPECT_EQ(texts.arguments, link.arguments);
        EXPECT_EQ(texts.icon, link.iconLocation);
        EXPECT_EQ(texts.environment, link.environmentTarget);
        EXPECT_EQ(-2, link.iconIndex);
        EXPECT_EQ(SW_SHOWMAXIMIZED, link.showCommand);
    }
}

TEST(LinkFileFormat, UnicodeLinkInfoPathWinsOverTheIdList)
{
    // When the LinkInfo has a Unicode path, it is the target even where the
    // ID list names something else.
    LinkTexts texts;
    texts.target = L"D:\\Elsewhere \u4e2d\\KZM.exe";
    const LinkFields link = ParseLinkBytes(WindowsLink({"", true, true, 9, 9}, texts));
    ASSERT_TRUE(link.readOk) << link.error;
    EXPECT_EQ(texts.target, link.target);
    EXPECT_EQ(L"C:\\Program Files\\KZM App \u00e9.exe", link.idListPath);
}

}  // namespace
