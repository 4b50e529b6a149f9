// SPDX-License-Identifier: MIT
// Message boxes on the run's display, found, read and closed by a watcher
// thread; texts loaded from the string table of message_strings.dll, whose
// stored forms were generated from UTF-8 bytes by a table of code page 1252
// of its own; a real dialog and real windows receiving the texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <wchar.h>

#include <string>
#include <vector>

#include <InstallSupport/messages.h>

#include "boxes.h"
#include "files.h"
#include "heap_tails.h"
#include "import_table.h"
#include "message_strings.h"
#include "size_query_check.h"
#include "start_menu.h"
#include "unmanaged_windows.h"

namespace {

// A loaded string is cut to the first 4159 units of its stored form.
constexpr size_t kLongestLoaded = 4159;
// A code with no system text: the customer bit set.
constexpr DWORD kCodeWithoutText = 0x2000ABCD;

testing::Environment* const kUnmanagedWindows =
    testing::AddGlobalTestEnvironment(new UnmanagedWindowsOnWine);

// ------------------------------------------------------------------ boxes

// A call that reached MessageBoxW, as the recorder below took it down.
struct AskedBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT style;
};

std::vector<AskedBox> askedBoxes;

// Stands in for MessageBoxW: writes the call down and answers as a user who
// pressed OK, with no box shown.
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    askedBoxes.push_back({owner, text != nullptr ? text : L"<null>",
                          caption != nullptr ? caption : L"<null>", style});
    return IDOK;
}

// What the operation asked MessageBoxW for, each call in order.
template <typename Show>
std::vector<AskedBox> BoxesAskedBy(Show show)
{
    askedBoxes.clear();
    const RedirectedImport recorded("MessageBoxW", reinterpret_cast<ULONG_PTR>(&RecordBox));
    EXPECT_TRUE(recorded.active());
    show();
    return askedBoxes;
}

// What reaches MessageBoxW, which the window cannot tell all of (Wine marks
// a box top-most only for MB_SYSTEMMODAL): top-most, brought to the
// foreground, the information icon and the single OK button, no owner.
void ExpectAskedForInformation(const std::vector<AskedBox>& asked, const std::wstring& text)
{
    ASSERT_EQ(1u, asked.size()) << "one box";
    EXPECT_EQ(nullptr, asked[0].owner);
    EXPECT_EQ(text, asked[0].text);
    EXPECT_EQ(L"INFORMATION", asked[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OK),
              asked[0].style);
}

void ExpectInformationBox(const SeenBox& seen, const std::wstring& text)
{
    ASSERT_TRUE(seen.found) << "no box appeared";
    EXPECT_EQ(L"#32770", seen.windowClass);
    EXPECT_EQ(L"INFORMATION", seen.caption);
    EXPECT_EQ(text, seen.text);
    EXPECT_EQ(std::vector<int>{IDOK}, seen.buttons) << "the single OK button";
    if (RunningOnWine()) {
        // Platform difference: Wine does not mark an MB_TOPMOST box
        // top-most; the style it was asked for is checked above.
        EXPECT_FALSE(seen.topMost);
    } else {
        EXPECT_TRUE(seen.topMost);
    }
}

struct BoxCase {
    const char* name;
    const wchar_t* text;
};

const BoxCase kBoxCases[] = {
    {"a sentence", L"KZM has been installed."},
    {"empty", L""},
    {"line breaks and a full stop at the end", L"First line\r\nsecond line.\r\n"},
    {"letters beyond ASCII", L"Gr\u00FC\u00DFe, \u20AC 5, \u4E2D\u6587"},
};

TEST(ShowInformation, ShowsTheTextUnderInformationUntilOkIsPressed)
{
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        BoxWatcher watcher(GetCurrentThreadId());
        EXPECT_EQ(IDOK, ShowInformation(c.text));
        ExpectInformationBox(watcher.Finish(), c.text);
    }
}

TEST(ShowInformation, AsksForTopMostInformationWithOneButtonAndNoOwner)
{
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        ExpectAskedForInformation(BoxesAskedBy([&] { result = ShowInformation(c.text); }), c.text);
        EXPECT_EQ(IDOK, result);
    }
}

// The system's text in the user's default language, read without the
// allocating form that the library uses.
std::wstring SystemText(DWORD code)
{
    wchar_t text[2048];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, GetUserDefaultLangID(), text, 2048, nullptr);
    return std::wstring(text, length);
}

TEST(ShowSystemError, ShowsTheSystemTextUnchanged)
{
    const DWORD codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS};
    for (const DWORD code : codes) {
        SCOPED_TRACE(code);
        const std::wstring expected = SystemText(code);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(L'\n', expected.back()) << "the system's text ends with a line break";
        BoxWatcher watcher(GetCurrentThreadId());
        ShowSystemError(code);
        ExpectInformationBox(watcher.Finish(), expected);
    }
}

TEST(ShowSystemError, ACodeWithoutSystemTextShowsTheCode)
{
    const struct {
        DWORD code;
        const wchar_t* text;
    } cases[] = {{kCodeWithoutText, L"System error 536914893 (0x2000ABCD)"},
                 {0xFFFFFFFF, L"System error 4294967295 (0xFFFFFFFF)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(SystemText(c.code).empty()) << "the system has a text for it";
        BoxWatcher watcher(GetCurrentThreadId());
        ShowSystemError(c.code);
        ExpectInformationBox(watcher.Finish(), c.text);
    }
}

TEST(ShowSystemError, AsksForTheInformationBox)
{
    const struct {
        DWORD code;
        std::wstring text;
    } cases[] = {{ERROR_ACCESS_DENIED, SystemText(ERROR_ACCESS_DENIED)},
                 {kCodeWithoutText, L"System error 536914893 (0x2000ABCD)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_FALSE(c.text.empty());
        ExpectAskedForInformation(BoxesAskedBy([&] { ShowSystemError(c.code); }), c.text);
    }
}

TEST(ShowInformation, ABoxThatCannotBeShownGivesZero)
{
    const WindowsRefused refused;
    ASSERT_TRUE(refused.active());
    // Wine's MessageBoxW gives -1 here, the result of the dialog that failed.
    EXPECT_EQ(0, ShowInformation(L"never shown"));
    // They return rather than wait for a box that is not there.
    ShowSystemError(ERROR_FILE_NOT_FOUND);
    ShowSystemError(kCodeWithoutText);
}

// ------------------------------------------------------------ resource text

std::wstring Letters(size_t count)
{
    std::wstring letters;
    for (size_t i = 0; i < count; ++i) {
        letters += static_cast<wchar_t>(L'a' + i % 26);
    }
    return letters;
}

// The text of a stored string: its UTF-8 bytes as far as the work buffer
// takes them (one unit per byte), decoded.
std::wstring Decoded(const StoredString& stored)
{
    return Wide(std::string(stored.utf8).substr(0, kLongestLoaded));
}

// The string of the table with this id whose text it writes out; null when
// there is none.
const StoredString* WrittenOut(int id)
{
    for (const StoredString& stored : kStoredStrings) {
        if (stored.id == id && stored.loaded != nullptr) {
            return &stored;
        }
    }
    return nullptr;
}

std::wstring Load(int stringId, HINSTANCE module, int offset = 0)
{
    const int size = LoadResourceText(stringId, module, offset, nullptr, 0);
    if (size < 1) {
        return L"<size " + std::to_wstring(size) + L">";
    }
    std::wstring text(static_cast<size_t>(size), L'#');
    const int filled = LoadResourceText(stringId, module, offset, &text[0], size);
    if (filled != size) {
        return L"<filled " + std::to_wstring(filled) + L" of " + std::to_wstring(size) + L">";
    }
    text.resize(wcslen(text.c_str()));
    return text;
}

// The dialogs of these tests handle nothing themselves.
INT_PTR CALLBACK HandleNothing(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

std::wstring TextOf(HWND window)
{
    std::wstring text(8192, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], 8192)));
    return text;
}

class ResourceTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryW(BuiltProgram(L"message_strings.dll").c_str());
        ASSERT_NE(nullptr, module_) << GetLastError();
    }
    void TearDown() override
    {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    SizeQuery LoadOf(int stringId, int offset = 0) const
    {
        HINSTANCE module = module_;
        return [=](wchar_t* buffer, int capacity) {
            return LoadResourceText(stringId, module, offset, buffer, capacity);
        };
    }

    HINSTANCE module_ = nullptr;
};

// The strings whose text the table writes out rather than decoding it.
TEST_F(ResourceTextTest, StoredFormsLoadAsTheirText)
{
    for (const StoredString& stored : kStoredStrings) {
        if (stored.loaded == nullptr) {
            continue;
        }
        SCOPED_TRACE(stored.name);
        const std::wstring text = stored.loaded;
        EXPECT_EQ(static_cast<int>(text.size()) + 2,
                  LoadResourceText(stored.id, module_, 0, nullptr, 0))
            << "one more than the text and its terminator";
        EXPECT_TRUE(SizeQueryHolds(LoadOf(stored.id), text, kOneMoreNeverZero));
    }
}

TEST_F(ResourceTextTest, EveryStoredStringAtItsBoundary)
{
    for (const StoredString& stored : kStoredStrings) {
        if (stored.utf8 == nullptr) {
            continue;
        }
        SCOPED_TRACE(stored.name);
        EXPECT_TRUE(SizeQueryHolds(LoadOf(stored.id), Decoded(stored), kOneMoreNeverZero));
    }
}

// Each byte 0x80-0xFF, the five that code page 1252 leaves unassigned among
// them, comes back from its stored unit: within the character whose UTF-8
// form holds it, or, for the bytes that UTF-8 never uses, as the platform's
// replacement for a byte that is not UTF-8.
TEST_F(ResourceTextTest, EveryByteSurvivesItsStoredUnit)
{
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const std::wstring text = Load(kByteCasesId + byte - 0x80, module_);
        const bool neverInUtf8 = byte == 0xC0 || byte == 0xC1 || byte >= 0xF5;
        if (neverInUtf8) {
            EXPECT_EQ(L"a\uFFFDz", text);
        } else {
            EXPECT_EQ(std::wstring::npos, text.find(L'\uFFFD'));
            EXPECT_NE(std::string::npos, Utf8(text).find(static_cast<char>(byte)));
        }
    }
}

TEST_F(ResourceTextTest, ANumberWithoutAStringGivesTheEmptyText)
{
    const struct {
        const char* name;
        int id;
        int offset;
    } cases[] = {
        {"free number in a block that holds strings", kFreeNumberInUsedBlock, 0},
        {"number in a block without strings", kNumberInUnusedBlock, 0},
        // String tables number with 16 bits; the platform would take the low
        // 16 bits and load string 1.
        {"65536 + 1", 0x10000 + 1, 0},
        {"1 with offset 65536", 1, 0x10000},
        {"negative", -1, 0},
        {"a sum past the int range", INT_MAX, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SizeQueryHolds(LoadOf(c.id, c.offset), L"", kOneMoreNeverZero));
    }
    // The module is the caller's: this program holds no string table.
    EXPECT_EQ(L"", Load(1, GetModuleHandleW(nullptr)));
    EXPECT_EQ(L"", Load(1, reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x10000))))
        << "a handle that names no module";
    EXPECT_EQ(L"\u00E9", Load(-0xFFFF, module_, 0x10000)) << "a sum inside the range";
}

// However the platform's decoder takes a sequence that never ends, the fill
// with the queried capacity holds the text before it, at most replacement
// characters after that, and a terminator within the capacity.
TEST_F(ResourceTextTest, ATextEndingInsideACharacterIsTerminated)
{
    const struct {
        const char* name;
        int id;
        std::wstring before;
    } cases[] = {
        {"a lone lead byte at the end", kLoneLeadByteId, L"ab"},
        {"a euro sign cut after its first byte", kCutEuroSignId, Letters(4158)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = LoadResourceText(c.id, module_, 0, nullptr, 0);
        ASSERT_GE(size, static_cast<int>(c.before.size()) + 2);
        GuardedBuffer buffer(static_cast<size_t>(size));
        buffer.Fill(L'#');
        EXPECT_EQ(size, LoadResourceText(c.id, module_, 0, buffer.data(), size));
        std::wstring text;
        ASSERT_TRUE(buffer.TerminatedText(text)) << "no terminator within the capacity";
        EXPECT_EQ(c.before, text.substr(0, c.before.size()));
        EXPECT_EQ(std::wstring::npos, text.find_first_not_of(L'\uFFFD', c.before.size()))
            << Utf8(text.substr(c.before.size()));
        EXPECT_TRUE(SizeQueryHolds(LoadOf(c.id), text, kOneMoreNeverZero));
    }
}

TEST_F(ResourceTextTest, CapacitiesThatHoldNoTextGiveOne)
{
    GuardedBuffer buffer(8);
    buffer.Fill(L'#');
    EXPECT_EQ(1, LoadResourceText(3, module_, 0, buffer.data(), -1)) << "negative capacity";
    EXPECT_EQ(L'#', buffer.data()[0]);
    EXPECT_EQ(1, LoadResourceText(3, module_, 0, nullptr, 8)) << "no buffer";
    EXPECT_EQ(1, LoadResourceText(3, module_, 0, buffer.data(), 8)) << "8 of 20";
    EXPECT_EQ(L'\0', buffer.data()[0]) << "the empty string";
    EXPECT_EQ(L'#', buffer.data()[1]);
}

// The third argument of LoadResourceText, the fifth of
// SetDialogItemResourceText, the fourth of SetWindowResourceText.
TEST_F(ResourceTextTest, TheOffsetIsAddedToTheStringIdInItsOwnPlace)
{
    EXPECT_EQ(L"second", Load(kFirstOfThreeId, module_, 1));
    EXPECT_EQ(L"first", Load(kFirstOfThreeId + 2, module_, -2));
    EXPECT_EQ(L"third", Load(0, module_, kFirstOfThreeId + 2));
    // The sum may reach the largest number, whichever side holds it.
    EXPECT_EQ(L"last \u20AC", Load(kLargestNumberId - 1, module_, 1));
    EXPECT_EQ(L"last \u20AC", Load(1, module_, kLargestNumberId - 1));

    HWND dialog =
        CreateDialogParamW(module_, MAKEINTRESOURCEW(kTextDialogId), nullptr, HandleNothing, 0);
    ASSERT_NE(nullptr, dialog) << GetLastError();
    SetDialogItemResourceText(kFirstOfThreeId, module_, dialog, kEditItemId, 2);
    EXPECT_EQ(L"third", TextOf(GetDlgItem(dialog, kEditItemId)));
    SetWindowResourceText(kFirstOfThreeId, module_, dialog, 1);
    EXPECT_EQ(L"second", TextOf(dialog));
    DestroyWindow(dialog);
}

class TextWindowsTest : public ResourceTextTest {
protected:
    void SetUp() override
    {
        ResourceTextTest::SetUp();
        dialog_ =
            CreateDialogParamW(module_, MAKEINTRESOURCEW(kTextDialogId), nullptr, HandleNothing, 0);
        ASSERT_NE(nullptr, dialog_) << GetLastError();
        ASSERT_NE(nullptr, GetDlgItem(dialog_, kEditItemId));
        ASSERT_NE(nullptr, GetDlgItem(dialog_, kStaticItemId));
    }
    void TearDown() override
    {
        if (dialog_ != nullptr) {
            DestroyWindow(dialog_);
        }
        ResourceTextTest::TearDown();
    }

    HWND Item(int id) const { return GetDlgItem(dialog_, id); }

    HWND dialog_ = nullptr;
};

TEST_F(TextWindowsTest, DialogItemsAndWindowsReceiveTheDecodedText)
{
    struct Case {
        const char* name;
        int id;
        std::wstring text;
    };
    std::vector<Case> cases;
    // An e with acute accent, a euro sign, 4160 units, the empty string, the
    // largest number.
    for (const int id : {1, 2, 8, 4, kLargestNumberId}) {
        const StoredString* stored = WrittenOut(id);
        ASSERT_NE(nullptr, stored) << "string " << id;
        cases.push_back({stored->name, id, stored->loaded});
    }
    cases.push_back({"no string", kFreeNumberInUsedBlock, L""});
    // The library's own buffers of the text and its bytes are freed inside
    // each call: a terminator written past one shows only in its tail.
    const CheckedHeapTails tails;
    ASSERT_TRUE(tails.active());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t overrunBefore = tails.overrun();
        for (const int item : {kEditItemId, kStaticItemId}) {
            SetWindowTextW(Item(item), L"before");
            SetDialogItemResourceText(c.id, module_, dialog_, item, 0);
            EXPECT_EQ(c.text, TextOf(Item(item))) << "item " << item;
        }
        SetWindowTextW(dialog_, L"before");
        SetWindowResourceText(c.id, module_, dialog_, 0);
        EXPECT_EQ(c.text, TextOf(dialog_)) << "the caption";
        SetWindowResourceText(c.id, module_, Item(kStaticItemId), 0);
        EXPECT_EQ(c.text, TextOf(Item(kStaticItemId))) << "a control as the window";
        EXPECT_EQ(overrunBefore, tails.overrun())
            << "written past a block of " << tails.overrunSize() << " bytes";
    }
    EXPECT_GT(tails.checked(), 0u) << "no block of the library was watched";
}

TEST_F(TextWindowsTest, AMissingItemOrWindowLeavesEveryTextAsItWas)
{
    SetWindowTextW(dialog_, L"caption");
    SetWindowTextW(Item(kEditItemId), L"edit");
    SetDialogItemResourceText(1, module_, dialog_, 555, 0);
    SetDialogItemResourceText(1, module_, nullptr, kEditItemId, 0);
    SetWindowResourceText(1, module_, nullptr, 0);
    // A handle that names no window.
    SetWindowResourceText(1, module_, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFFFFF0)), 0);
    EXPECT_EQ(L"caption", TextOf(dialog_));
    EXPECT_EQ(L"edit", TextOf(Item(kEditItemId)));

    EXPECT_EQ(0, SetDialogItemText(L"new", module_, dialog_, 555));
    EXPECT_EQ(0, SetDialogItemText(L"new", module_, nullptr, kEditItemId));
    EXPECT_EQ(L"edit", TextOf(Item(kEditItemId)));
}

TEST_F(TextWindowsTest, SetDialogItemTextIgnoresItsModule)
{
    const HINSTANCE modules[] = {nullptr, module_, GetModuleHandleW(nullptr),
                                 reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x1234))};
    int round = 0;
    for (const HINSTANCE module : modules) {
        const std::wstring text = L"text " + std::to_wstring(++round) + L" \u20AC";
        EXPECT_NE(0, SetDialogItemText(text.c_str(), module, dialog_, kEditItemId)) << round;
        EXPECT_EQ(text, TextOf(Item(kEditItemId))) << round;
    }
}

}  // namespace
