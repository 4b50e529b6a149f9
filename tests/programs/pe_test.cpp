// SPDX-License-Identifier: MIT
// The built programs as files: PE headers and imports walked from the bytes,
// resources read back through the platform's resource loader.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "files.h"
#include "pe_file.h"

namespace {

const wchar_t* const kPrograms[] = {L"CreateMenuShortcuts.exe", L"RemoveMenuShortcuts.exe"};

#if defined(_M_X64) || defined(__x86_64__)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
#elif defined(_M_ARM64) || defined(__aarch64__)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_ARM64;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
#endif

// (width, height, bits per pixel) of an icon image.
using Shape = std::tuple<unsigned, unsigned, unsigned>;

const Shape kIconShapes[] = {
    {32, 32, 4},    {16, 16, 4},  {48, 48, 8},  {32, 32, 8},  {16, 16, 8},
    {256, 256, 32}, {64, 64, 32}, {48, 48, 32}, {32, 32, 32}, {16, 16, 32},
};

const char* const kSupportedOs[] = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Windows Vista
};

// Windows itself provides these; anything else would have to ship with the
// programs.
const char* const kSystemDlls[] = {
    "advapi32.dll", "comctl32.dll", "gdi32.dll",    "kernel32.dll", "msvcrt.dll",
    "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",    "shell32.dll",
    "shlwapi.dll",  "user32.dll",   "userenv.dll",  "version.dll",
};

// Platform functions that only the library's other roles call: the programs
// use the release settings and the Start Menu alone, and a program that
// imported one of these would carry another role's code (and its way into
// the system) for nothing.
// clang-format off
const char* const kOtherRolesFunctions[] = {
    // persistent environment variables and registry strings
    "RegOpenKeyExW", "RegOpenKeyW", "RegSetValueExW", "RegDeleteValueW", "RegQueryValueExW",
    "RegCloseKey", "SendMessageTimeoutW", "SetEnvironmentVariableW",
    // release identifiers and the interface language: the first token's
    // stream, and the language save
    "GetEnvironmentVariableW", "GetUserDefaultLCID", "IsValidLocale", "_open_osfhandle",
    "_wfdopen", "fgetwc", "ferror", "fclose", "_close", "WriteFile", "FlushFileBuffers",
    "SetFileInformationByHandle",
    // Windows edition (its GetProcAddress too, but the i686 runtime's start-up
    // imports that itself)
    "GetVersionExW", "GetModuleHandleW", "RegCreateKeyExW", "RegEnumKeyExW", "RegQueryInfoKeyW",
    // processes
    "CreateProcessW", "ShellExecuteExW", "TerminateProcess", "CreateToolhelp32Snapshot",
    "Process32FirstW", "Process32NextW", "GetExitCodeProcess", "OpenProcess",
    "WaitForSingleObject", "GetCurrentProcessId",
    // messages and resource texts
    "MessageBoxW", "FormatMessageW", "LoadStringW", "SetWindowTextW", "GetDlgItem",
    "WideCharToMultiByte",
    // the shared directory
    "SetEntriesInAclW",
};
// clang-format on

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool IsSystemDll(const std::string& name)
{
    const std::string lower = Lower(name);
    return lower.compare(0, 11, "api-ms-win-") == 0 ||
           std::find(std::begin(kSystemDlls), std::end(kSystemDlls), lower) !=
               std::end(kSystemDlls);
}

// ------------------------------------------------------------ PE file walk

// The names of the DLLs in the import directory and, when `functions` is
// given, of the functions imported by name ("#ordinal" for each import by
// ordinal); false when the directory cannot be walked. Each thunk is as wide
// as a pointer of the program's architecture, which is this test's own.
bool ReadImports(const PeFile& pe, std::vector<std::string>* dlls,
                 std::vector<std::string>* functions = nullptr)
{
    size_t at = pe.Offset(pe.imports.VirtualAddress);
    if (at == 0) {
        return false;
    }
    for (IMAGE_IMPORT_DESCRIPTOR entry; ReadAt(pe.bytes, at, &entry); at += sizeof entry) {
        if (entry.Name == 0) {
            return true;
        }
        dlls->push_back(pe.StringAt(entry.Name));
        if (functions == nullptr) {
            continue;
        }
        const DWORD lookup =
            entry.OriginalFirstThunk != 0 ? entry.OriginalFirstThunk : entry.FirstThunk;
        size_t thunkAt = pe.Offset(lookup);
        if (thunkAt == 0) {
            return false;
        }
        for (ULONG_PTR thunk = 0; ReadAt(pe.bytes, thunkAt, &thunk) && thunk != 0;
             thunkAt += sizeof thunk) {
            constexpr ULONG_PTR kByOrdinal = static_cast<ULONG_PTR>(1) << (sizeof thunk * 8 - 1);
            if ((thunk & kByOrdinal) != 0) {
                functions->push_back("#ordinal");
                continue;
            }
            // The hint comes first, then the name.
            functions->push_back(pe.StringAt(static_cast<DWORD>(thunk) + sizeof(WORD)));
        }
    }
    return false;
}

// ------------------------------------------------------------ resources

struct DataModule {
    explicit DataModule(const std::wstring& path)
        : handle(LoadLibraryExW(path.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;
    ~DataModule()
    {
        if (handle != nullptr) {
            FreeLibrary(handle);
        }
    }
    HMODULE handle;
};

// A resource type or name as text: "#24" for a number, else the name.
std::wstring Label(const wchar_t* typeOrName)
{
    if (IS_INTRESOURCE(typeOrName)) {
        return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(typeOrName));
    }
    return typeOrName;
}

BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR found)
{
    reinterpret_cast<std::set<std::wstring>*>(found)->insert(Label(type));
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    reinterpret_cast<std::set<std::wstring>*>(found)->insert(Label(name));
    return TRUE;
}

BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

std::set<std::wstring> ResourceNames(HMODULE module, const wchar_t* type)
{
    std::set<std::wstring> names;
    EnumResourceNamesW(module, type, CollectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

std::string ResourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return std::string();
    }
    return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

unsigned LittleEndian(const std::string& bytes, size_t at, size_t size)
{
    unsigned value = 0;
    for (size_t i = at + size; i > at && i <= bytes.size(); --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[i - 1]);
    }
    return value;
}

unsigned BigEndian(const std::string& bytes, size_t at)
{
    unsigned value = 0;
    for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

struct IconImage {
    Shape shape;
    bool png = false;
    bool wellFormed = false;  // the size the header implies is the resource's size
    bool alpha = false;       // a 32-bit bitmap with transparent and opaque pixels
};

// Reads an RT_ICON image: a PNG stream, or a BITMAPINFOHEADER followed by the
// palette, the colour rows and the mask rows.
IconImage DescribeIcon(const std::string& data)
{
    IconImage image;
    // Signature, then the IHDR chunk: length, "IHDR", width, height, bit
    // depth, colour type.
    if (data.size() > 33 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
        const unsigned depth = static_cast<unsigned char>(data[24]);
        const unsigned colourType = static_cast<unsigned char>(data[25]);
        const unsigned samples = colourType < 7 ? channels[colourType] : 0;
        image.png = true;
        image.wellFormed = data.compare(12, 4, "IHDR") == 0 && samples != 0;
        image.shape = Shape(BigEndian(data, 16), BigEndian(data, 20), depth * samples);
        return image;
    }
    BITMAPINFOHEADER header;
    if (!ReadAt(data, 0, &header) || header.biSize != sizeof header || header.biWidth <= 0) {
        return image;
    }
    const auto width = static_cast<unsigned>(header.biWidth);
    const auto height = static_cast<unsigned>(header.biHeight / 2);
    const unsigned bits = header.biBitCount;
    image.shape = Shape(width, height, bits);
    const size_t colours = bits > 8 ? 0 : header.biClrUsed != 0 ? header.biClrUsed : 1u << bits;
    const size_t colourRow = (width * bits + 31) / 32 * 4;
    const size_t maskRow = (width + 31) / 32 * 4;
    const size_t pixels = sizeof header + colours * sizeof(RGBQUAD);
    image.wellFormed = header.biPlanes == 1 && header.biCompression == BI_RGB &&
                       header.biHeight == static_cast<LONG>(2 * height) &&
                       data.size() == pixels + (colourRow + maskRow) * height;
    if (bits == 32 && image.wellFormed) {
        bool clear = false;
        bool opaque = false;
        for (size_t at = pixels + 3; at < pixels + colourRow * height; at += 4) {
            clear = clear || data[at] == '\0';
            opaque = opaque || data[at] == '\xff';
        }
        image.alpha = clear && opaque;
    }
    return image;
}

// ------------------------------------------------------------ tests

class BuiltProgramTest : public testing::TestWithParam<const wchar_t*> {
protected:
    std::wstring Path() const { return BuiltProgram(GetParam()); }
};

TEST_P(BuiltProgramTest, IsAGuiProgramOfThisArchitectureImportingOnlySystemDlls)
{
    PeFile pe;
    ASSERT_TRUE(ReadPe(Path(), &pe));
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, pe.subsystem);
    EXPECT_EQ(kMachine, pe.machine);

    std::vector<std::string> dlls;
    ASSERT_TRUE(ReadImports(pe, &dlls));
    EXPECT_FALSE(dlls.empty());
    for (const std::string& dll : dlls) {
        EXPECT_TRUE(IsSystemDll(dll)) << dll;
    }
    // Nothing may hide from that list behind a lazy load.
    EXPECT_EQ(0u, pe.delayImports.VirtualAddress);
}

TEST_P(BuiltProgramTest, ImportsNothingThatOnlyAnotherRoleNeeds)
{
    PeFile pe;
    ASSERT_TRUE(ReadPe(Path(), &pe));
    std::vector<std::string> dlls;
    std::vector<std::string> list;
    ASSERT_TRUE(ReadImports(pe, &dlls, &list));
    const std::set<std::string> functions(list.begin(), list.end());
    // The walk itself must find what the programs are made of.
    for (const char* used :
         {"CoCreateInstance", "SHGetSpecialFolderPathW", "AccessCheck", "ReadFile"}) {
        EXPECT_EQ(1u, functions.count(used)) << "not found: " << used;
    }
    for (const char* other : kOtherRolesFunctions) {
        EXPECT_EQ(0u, functions.count(other)) << "imported: " << other;
    }
    EXPECT_EQ(0u, functions.count("#ordinal")) << "an import by ordinal";
}

TEST_P(BuiltProgramTest, HasOnlyTheIconGroupAndTheManifest)
{
    DataModule module(Path());
    ASSERT_NE(nullptr, module.handle) << GetLastError();

    std::set<std::wstring> types;
    EnumResourceTypesW(module.handle, CollectType, reinterpret_cast<LONG_PTR>(&types));
    EXPECT_EQ((std::set<std::wstring>{L"#3", L"#14", L"#24"}), types);  // icon, group, manifest
    EXPECT_EQ(std::set<std::wstring>{L"IDI_MYICON"}, ResourceNames(module.handle, RT_GROUP_ICON));
    // One manifest: the linker added no default one beside ours.
    EXPECT_EQ(std::set<std::wstring>{L"#1"}, ResourceNames(module.handle, RT_MANIFEST));
    int languages = 0;
    EnumResourceLanguagesW(module.handle, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID,
                           CountLanguage, reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(1, languages);
}

TEST_P(BuiltProgramTest, IconGroupListsTheTenImagesItHolds)
{
    DataModule module(Path());
    ASSERT_NE(nullptr, module.handle) << GetLastError();
    const std::string group = ResourceBytes(module.handle, L"IDI_MYICON", RT_GROUP_ICON);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries.
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(1u, LittleEndian(group, 2, 2));
    const unsigned count = LittleEndian(group, 4, 2);
    ASSERT_EQ(6 + count * 14, group.size());

    std::vector<Shape> listed;
    std::set<std::wstring> referenced;
    // A width or height byte of 0 stands for 256 pixels.
    const auto pixels = [&group](size_t at) {
        const unsigned value = LittleEndian(group, at, 1);
        return value == 0 ? 256u : value;
    };
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = 6 + i * 14;
        const unsigned width = pixels(entry);
        const unsigned height = pixels(entry + 1);
        const Shape shape(width, height, LittleEndian(group, entry + 6, 2));
        const unsigned id = LittleEndian(group, entry + 12, 2);
        listed.push_back(shape);
        referenced.insert(L"#" + std::to_wstring(id));

        std::string data = ResourceBytes(module.handle, MAKEINTRESOURCEW(id), RT_ICON);
        EXPECT_EQ(LittleEndian(group, entry + 8, 4), data.size()) << "image " << id;
        const IconImage image = DescribeIcon(data);
        EXPECT_EQ(shape, image.shape) << "image " << id;
        EXPECT_TRUE(image.wellFormed) << "image " << id;
        EXPECT_EQ(width == 256, image.png) << "image " << id;
        // The platform decodes it, PNG stream included.
        HICON icon = CreateIconFromResourceEx(
            reinterpret_cast<BYTE*>(&data[0]), static_cast<DWORD>(data.size()), TRUE, 0x00030000,
            static_cast<int>(width), static_cast<int>(height), LR_DEFAULTCOLOR);
        EXPECT_NE(nullptr, icon) << "image " << id;
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
        if (std::get<2>(image.shape) == 32 && !image.png) {
            EXPECT_TRUE(image.alpha) << "image " << id;
        }
    }
    std::vector<Shape> expected(std::begin(kIconShapes), std::end(kIconShapes));
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(expected, listed);
    // No icon image outside the group.
    EXPECT_EQ(referenced, ResourceNames(module.handle, RT_ICON));
}

TEST_P(BuiltProgramTest, ManifestAsksForTheHighestLevelOnVistaAndSeven)
{
    DataModule module(Path());
    ASSERT_NE(nullptr, module.handle) << GetLastError();
    const std::string manifest =
        ResourceBytes(module.handle, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    EXPECT_NE(std::string::npos, manifest.find("level=\"highestAvailable\"")) << manifest;
    EXPECT_NE(std::string::npos, manifest.find("uiAccess=\"false\"")) << manifest;

    std::vector<std::string> systems;
    for (size_t at = manifest.find("<supportedOS"); at != std::string::npos;
         at = manifest.find("<supportedOS", at + 1)) {
        const size_t id = manifest.find("Id=\"", at);
        const size_t end = id == std::string::npos ? id : manifest.find('"', id + 4);
        ASSERT_NE(std::string::npos, end) << manifest;
        systems.push_back(Lower(manifest.substr(id + 4, end - id - 4)));
    }
    std::sort(systems.begin(), systems.end());
    EXPECT_EQ(std::vector<std::string>(std::begin(kSupportedOs), std::end(kSupportedOs)), systems);

    // The platform's own reading of the manifest agrees.
    const std::wstring path = Path();
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(INVALID_HANDLE_VALUE, context) << GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level,
                             sizeof level, &written));
    EXPECT_EQ(ACTCTX_RUN_LEVEL_HIGHEST_AVAILABLE, level.RunLevel);
    EXPECT_EQ(0u, level.UiAccess);
    ReleaseActCtx(context);
}

// Test names from the file names, without ".exe".
std::string ProgramName(const testing::TestParamInfo<const wchar_t*>& info)
{
    std::string name;
    for (const wchar_t* c = info.param; *c != L'.'; ++c) {
        name += static_cast<char>(*c);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, BuiltProgramTest, testing::ValuesIn(kPrograms), ProgramName);

}  // namespace
