#include "shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <direct.h>

#include "layout.h"
#include "owned.h"

namespace {

// SHGetSpecialFolderPathW writes at most MAX_PATH characters and a terminator.
constexpr int kProgramsFolderCapacity = MAX_PATH + 1;
constexpr int kGeneralFailure = static_cast<int>(0x80004005);
constexpr int kFolderHoldsFiles = ERROR_FILE_EXISTS;
constexpr int kTargetTooLong = static_cast<int>(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));

// The access mask of the one entry of the descriptor that IsAdministrator
// checks against: 1 (read) and 2 (write), mapped as below.
constexpr DWORD kAdministratorAccess = 3;
constexpr DWORD kRequestedAccess = 1;

struct ProgramsFolder {
    wchar_t text[kProgramsFolderCapacity];
};

// A failure leaves the empty string: every operation that builds on the
// folder then does nothing rather than work relative to the current drive.
void FetchProgramsFolder(ProgramsFolder& folder)
{
    folder.text[0] = L'\0';
    const int csidl = IsAdministrator() ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
    if (!SHGetSpecialFolderPathW(nullptr, folder.text, csidl, FALSE)) {
        folder.text[0] = L'\0';
    }
}

WideBuffer QueryProgramsFolder()
{
    const int needed = GetProgramsFolder(nullptr, 0);
    WideBuffer folder(AllocateWide(static_cast<unsigned int>(needed)));
    GetProgramsFolder(folder.Get(), needed);
    return folder;
}

bool IsEmpty(const wchar_t* text)
{
    return text == nullptr || text[0] == L'\0';
}

// Device names that Windows reserves in every folder, with or without an
// extension and blanks before it: a folder or link of such a name opens the
// device instead.
bool IsReservedDeviceName(const wchar_t* name, size_t length)
{
    size_t stem = 0;
    while (stem < length && name[stem] != L'.') {
        ++stem;
    }
    while (stem > 0 && name[stem - 1] == L' ') {
        --stem;
    }
    if (stem == 3) {
        return _wcsnicmp(name, L"CON", 3) == 0 || _wcsnicmp(name, L"PRN", 3) == 0 ||
               _wcsnicmp(name, L"AUX", 3) == 0 || _wcsnicmp(name, L"NUL", 3) == 0;
    }
    if (stem == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0)) {
        const wchar_t digit = name[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

// One folder or file name that Windows takes as it stands. The platform
// drops a trailing dot or blank, so "Rel " would name another product's
// "Rel"; "." and ".." climb; a colon would put a link into an alternate
// stream of a stray file on NTFS; the other characters are refused.
bool IsAcceptableName(const wchar_t* name, size_t length)
{
    if (length == 0) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < 32 || wcschr(L"<>:\"/\\|?*", name[i]) != nullptr) {
            return false;
        }
    }
    const wchar_t last = name[length - 1];
    return last != L'.' && last != L' ' && !IsReservedDeviceName(name, length);
}

// A Start Menu folder path below the Programs folder, as the release
// settings name it: every component between separators (a slash separates
// on Windows too) must be an acceptable name, so that no name leads out of
// the Start Menu or to a folder the platform trims to another one. The
// empty components of doubled separators are only separators.
bool IsAcceptableFolderPath(const wchar_t* path)
{
    if (path == nullptr) {
        return true;
    }
    const wchar_t* component = path;
    for (const wchar_t* at = path;; ++at) {
        if (*at != L'\\' && *at != L'/' && *at != L'\0') {
            continue;
        }
        const auto length = static_cast<size_t>(at - component);
        if (length > 0 && !IsAcceptableName(component, length)) {
            return false;
        }
        if (*at == L'\0') {
            return true;
        }
        component = at + 1;
    }
}

// <Programs><subfolder>\<linkName>[ <suffix>].lnk: the one rule by which
// links are both written and found again. Empty when the subfolder or the
// link's file name breaks the naming rules above: such a link is neither
// written nor deleted.
WideBuffer ComposeLinkPath(const wchar_t* programs, const wchar_t* subfolder,
                           const wchar_t* linkName, const wchar_t* suffix)
{
    const bool hasSuffix = !IsEmpty(suffix);
    WideBuffer fileName(JoinWide(4, linkName, hasSuffix ? L" " : nullptr, hasSuffix ? suffix : nullptr,
                                 L".lnk"));
    if (!IsAcceptableFolderPath(subfolder) || !IsAcceptableName(fileName.Get(), wcslen(fileName.Get()))) {
        return WideBuffer();
    }
    return WideBuffer(JoinWide(4, programs, subfolder, L"\\", fileName.Get()));
}

// A link holds a target path of at most MAX_PATH - 1 characters. The shell
// link object does not always refuse a longer one (Wine's keeps an empty
// path and reports success), so the length is checked here: a link saved
// with an empty or cut target would start nothing, or something else.
bool FitsInLink(const wchar_t* target)
{
    if (target == nullptr) {
        return true;
    }
    size_t length = wcslen(target);
    if (length >= 2 && target[0] == L'"' && target[length - 1] == L'"') {
        length -= 2;
    }
    return length < MAX_PATH;
}

// Without a release root the release's own settings cannot be read: its
// revision is unknown, and the default names would be another release's.
bool ReleaseRootKnown()
{
    const int needed = GetInstallRoot(nullptr, 0);
    WideBuffer root(AllocateWide(static_cast<unsigned int>(needed)));
    GetInstallRoot(root.Get(), needed);
    return !IsEmpty(root.Get());
}

bool ModulePathKnown()
{
    return GetModulePath(nullptr, 0) > 1;
}

using SuffixReader = int (*)(wchar_t**);

WideBuffer ReadSuffix(SuffixReader read)
{
    const int needed = read(nullptr);
    WideBuffer suffix(AllocateWide(static_cast<unsigned int>(needed)));
    wchar_t* buffer = suffix.Get();
    read(&buffer);
    return suffix;
}

// The Programs folder is the shell's, not ours: a composed path that names
// it (an empty folder name gives "<Programs>\") is never removed.
bool NamesProgramsFolder(const wchar_t* programs, const wchar_t* path)
{
    size_t length = wcslen(path);
    while (length > 0 && path[length - 1] == L'\\') {
        --length;
    }
    return length == wcslen(programs) && _wcsnicmp(programs, path, length) == 0;
}

void RemoveBelowProgramsFolder(const wchar_t* programs, const wchar_t* path)
{
    if (!IsEmpty(programs) && !NamesProgramsFolder(programs, path)) {
        RemoveFolderIfNoFiles(path);
    }
}

// An item identifier list from the shell, freed through the shell's
// allocator once it is known, through the task allocator it wraps before.
class ItemList {
public:
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList()
    {
        if (list_ == nullptr) {
            return;
        }
        if (allocator_ != nullptr) {
            allocator_->Free(list_);
        } else {
            CoTaskMemFree(list_);
        }
    }
    void UseAllocator(IMalloc* allocator) { allocator_ = allocator; }
    PIDLIST_RELATIVE* ReceiveRelative() { return &list_; }
    PITEMID_CHILD* ReceiveChild() { return reinterpret_cast<PITEMID_CHILD*>(&list_); }
    PCUIDLIST_RELATIVE Get() const { return list_; }

private:
    PIDLIST_RELATIVE list_ = nullptr;
    IMalloc* allocator_ = nullptr;
};

// What the shell lists in a folder: a failure code, a file, or no file.
constexpr HRESULT kNoFileListed = S_FALSE;

HRESULT ListFirstFile(const wchar_t* path)
{
    // Declared in the reverse of the order they are released in: the item
    // lists first, then the enumerator, the folders, the allocator last.
    ComPtr<IMalloc> allocator;
    ComPtr<IShellFolder> desktopObject;
    ComPtr<IShellFolder> desktop;
    ComPtr<IShellFolder> folder;
    ComPtr<IEnumIDList> enumerator;
    ItemList folderList;
    ItemList item;

    HRESULT result = CoCreateInstance(CLSID_ShellDesktop, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellFolder, desktopObject.ReceiveVoid());
    if (FAILED(result)) {
        return result;
    }
    result = SHGetDesktopFolder(desktop.Receive());
    if (FAILED(result)) {
        return result;
    }
    {
        UniqueBstr name(SysAllocString(path));
        ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        result = desktop->ParseDisplayName(nullptr, nullptr, name.Get(), nullptr,
                                           folderList.ReceiveRelative(), &attributes);
    }
    if (FAILED(result)) {
        return result;
    }
    result = desktop->BindToObject(folderList.Get(), nullptr, IID_IShellFolder, folder.ReceiveVoid());
    if (FAILED(result)) {
        return result;
    }
    if (SUCCEEDED(SHGetMalloc(allocator.Receive()))) {
        folderList.UseAllocator(allocator.Get());
        item.UseAllocator(allocator.Get());
    }
    // Without SHCONTF_FOLDERS and SHCONTF_INCLUDEHIDDEN: only visible files.
    result = folder->EnumObjects(nullptr, SHCONTF_NONFOLDERS, enumerator.Receive());
    if (FAILED(result)) {
        return result;
    }
    if (!enumerator) {
        return result == S_FALSE ? kNoFileListed : S_OK;
    }
    return enumerator->Next(1, item.ReceiveChild(), nullptr) == S_FALSE ? kNoFileListed : S_OK;
}

}  // namespace

int IsAdministrator()
{
    // Declared in the reverse of the order they are released in.
    UniqueHandle token;
    UniqueHandle impersonation;
    UniqueSid administrators;
    LocalMemory descriptor;
    LocalMemory acl;

    if (!OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, TRUE, token.Receive())) {
        if (GetLastError() != ERROR_NO_TOKEN) {
            return 0;
        }
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, token.Receive())) {
            return 0;
        }
    }
    if (!DuplicateToken(token.Get(), SecurityImpersonation, impersonation.Receive())) {
        return 0;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  administrators.Receive())) {
        return 0;
    }

    *descriptor.Receive() = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!descriptor || !InitializeSecurityDescriptor(descriptor.Get(), SECURITY_DESCRIPTOR_REVISION)) {
        return 0;
    }
    // The ACL header and one access-allowed entry, whose SID field starts
    // inside the entry's fixed part: 8 + 8 bytes plus the SID.
    const DWORD aclSize = GetLengthSid(administrators.Get()) + 16;
    *acl.Receive() = LocalAlloc(LPTR, aclSize);
    if (!acl) {
        return 0;
    }
    auto* list = static_cast<PACL>(acl.Get());
    if (!InitializeAcl(list, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(list, ACL_REVISION, kAdministratorAccess, administrators.Get()) ||
        !SetSecurityDescriptorDacl(descriptor.Get(), TRUE, list, FALSE)) {
        return 0;
    }
    // AccessCheck refuses a descriptor without owner and group, so a failure
    // of these two surfaces there, as the answer 0.
    SetSecurityDescriptorGroup(descriptor.Get(), administrators.Get(), FALSE);
    SetSecurityDescriptorOwner(descriptor.Get(), administrators.Get(), FALSE);
    if (!IsValidSecurityDescriptor(descriptor.Get())) {
        return 0;
    }

    GENERIC_MAPPING mapping{1, 2, 0, 3};
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof privileges;  // 20 bytes: room for one privilege
    DWORD granted = 0;
    BOOL accessStatus = FALSE;
    if (!AccessCheck(descriptor.Get(), impersonation.Get(), kRequestedAccess, &mapping, &privileges,
                     &privilegesLength, &granted, &accessStatus)) {
        return 0;
    }
    return accessStatus;
}

int GetProgramsFolder(wchar_t* buffer, int capacity)
{
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = L'\0';
    }
    ProgramsFolder folder;
    FetchProgramsFolder(folder);
    const int needed = static_cast<int>(wcslen(folder.text)) + 1;
    if (buffer == nullptr || capacity < needed) {
        return needed;
    }
    memcpy(buffer, folder.text, static_cast<size_t>(needed) * sizeof(wchar_t));
    return 0;
}

int WriteShellLink(const wchar_t* linkPath, const wchar_t* target, const wchar_t* arguments,
                   const wchar_t* workingDirectory, const wchar_t* description,
                   const wchar_t* iconPath, int iconIndex, int showCommand)
{
    if (!FitsInLink(target)) {
        return kTargetTooLong;
    }
    // Never balanced: the apartment serves every later shell call of the
    // thread, and leaving it costs nothing in a program that exits after one
    // pass.
    CoInitialize(nullptr);

    WideBuffer folder(JoinWide(1, linkPath));
    CutLastPathPart(folder.Get());
    PathRemoveBackslashW(folder.Get());
    CreateDirectoryTree(folder.Get());

    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.ReceiveVoid()))) {
        return 0;
    }
    // The target and the arguments say what the link starts: a link saved
    // without them would start nothing or the wrong thing, so a refusal
    // keeps it unsaved. The other properties only dress the link; a link
    // without its description or icon still does its job, so their results
    // are not needed.
    HRESULT result = link->SetPath(target);
    if (SUCCEEDED(result)) {
        result = link->SetArguments(arguments);
    }
    if (FAILED(result)) {
        return static_cast<int>(result);
    }
    link->SetWorkingDirectory(workingDirectory);
    link->SetDescription(description);
    link->SetIconLocation(iconPath, iconIndex);
    link->SetShowCmd(showCommand);

    ComPtr<IPersistFile> file;
    const HRESULT queried = link->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(queried)) {
        return static_cast<int>(queried);
    }
    UniqueBstr path(SysAllocString(linkPath));
    file->Save(path.Get(), TRUE);
    return 0;
}

int AddMenuShortcut(const wchar_t* targetFolder, const wchar_t* targetFile,
                    const wchar_t* arguments, const wchar_t* iconPath,
                    const wchar_t* workingDirectory, const wchar_t* subfolder,
                    const wchar_t* linkName, const wchar_t* description, int showCommand,
                    const wchar_t* suffix)
{
    WideBuffer programs = QueryProgramsFolder();
    if (IsEmpty(programs.Get())) {
        return 0;
    }
    WideBuffer linkPath = ComposeLinkPath(programs.Get(), subfolder, linkName, suffix);
    if (!linkPath) {
        return 0;
    }
    WideBuffer target(JoinWide(4, L"\"", targetFolder, targetFile, L"\""));
    WriteShellLink(linkPath.Get(), target.Get(), arguments, workingDirectory, description, iconPath,
                   0, showCommand);
    return 0;
}

int AddMenuShortcutFixedSuffix(const wchar_t* targetFolder, const wchar_t* targetFile,
                               const wchar_t* arguments, const wchar_t* iconPath,
                               const wchar_t* workingDirectory, const wchar_t* subfolder,
                               const wchar_t* linkName, const wchar_t* description,
                               int showCommand)
{
    return AddMenuShortcut(targetFolder, targetFile, arguments, iconPath, workingDirectory,
                           subfolder, linkName, description, showCommand, L"18.1");
}

int AddMenuShortcutRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                            const wchar_t* arguments, const wchar_t* iconPath,
                            const wchar_t* workingDirectory, const wchar_t* subfolder,
                            const wchar_t* linkName, const wchar_t* description,
                            int showCommand)
{
    if (!ReleaseRootKnown()) {
        return 0;
    }
    WideBuffer suffix = ReadSuffix(GetRevisionSuffix);
    return AddMenuShortcut(targetFolder, targetFile, arguments, iconPath, workingDirectory,
                           subfolder, linkName, description, showCommand, suffix.Get());
}

int AddMenuShortcutLocalRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                                 const wchar_t* arguments, const wchar_t* iconPath,
                                 const wchar_t* workingDirectory, const wchar_t* subfolder,
                                 const wchar_t* linkName, const wchar_t* description,
                                 int showCommand)
{
    if (!ModulePathKnown()) {
        return 0;
    }
    WideBuffer suffix = ReadSuffix(GetLocalRevisionSuffix);
    return AddMenuShortcut(targetFolder, targetFile, arguments, iconPath, workingDirectory,
                           subfolder, linkName, description, showCommand, suffix.Get());
}

int DeleteLinkFile(const wchar_t* path)
{
    // Quotes cannot stand in a Windows file name, so in practice the first
    // attempt decides; the quoted one is kept for callers that expect both.
    WideBuffer quoted(JoinWide(3, L"\"", path, L"\""));
    const BOOL deleted = DeleteFileW(path);
    const BOOL quotedDeleted = DeleteFileW(quoted.Get());
    return deleted || quotedDeleted ? 0 : kGeneralFailure;
}

int DeleteMenuShortcut(const wchar_t* subfolder, const wchar_t* linkName, const wchar_t* suffix)
{
    WideBuffer programs = QueryProgramsFolder();
    if (IsEmpty(programs.Get())) {
        return 0;
    }
    WideBuffer linkPath = ComposeLinkPath(programs.Get(), subfolder, linkName, suffix);
    if (linkPath) {
        DeleteLinkFile(linkPath.Get());
    }
    return 0;
}

int DeleteMenuShortcutRevision(const wchar_t* subfolder, const wchar_t* linkName)
{
    if (!ReleaseRootKnown()) {
        return 0;
    }
    WideBuffer suffix = ReadSuffix(GetRevisionSuffix);
    return DeleteMenuShortcut(subfolder, linkName, suffix.Get());
}

int DeleteMenuShortcutFixedSuffix(const wchar_t* subfolder, const wchar_t* linkName)
{
    return DeleteMenuShortcut(subfolder, linkName, L"18.1");
}

int DeleteMenuShortcutNoSuffix(const wchar_t* subfolder, const wchar_t* linkName)
{
    return DeleteMenuShortcut(subfolder, linkName, L"");
}

int DeleteMenuShortcutLocalRevision(const wchar_t* subfolder, const wchar_t* linkName)
{
    if (!ModulePathKnown()) {
        return 0;
    }
    WideBuffer suffix = ReadSuffix(GetLocalRevisionSuffix);
    return DeleteMenuShortcut(subfolder, linkName, suffix.Get());
}

int RemoveFolderIfNoFiles(const wchar_t* path)
{
    if (!PathFileExistsW(path)) {
        return kGeneralFailure;
    }
    CoInitialize(nullptr);
    // Everything the listing obtained is released before the removal, so no
    // shell object still holds the folder open.
    const HRESULT listed = ListFirstFile(path);
    if (FAILED(listed)) {
        return static_cast<int>(listed);
    }
    if (listed != kNoFileListed) {
        return kFolderHoldsFiles;
    }
    // Only an empty directory goes: subfolders and hidden files keep it.
    _wrmdir(path);
    return 0;
}

int RemoveMenuSubfolder(const wchar_t* relativePath)
{
    if (!IsAcceptableFolderPath(relativePath)) {
        return 0;
    }
    WideBuffer programs = QueryProgramsFolder();
    WideBuffer folder(JoinWide(2, programs.Get(), relativePath));
    RemoveBelowProgramsFolder(programs.Get(), folder.Get());
    return 0;
}

int RemoveMenuFolder(const wchar_t* folderName)
{
    if (!IsAcceptableFolderPath(folderName)) {
        return 0;
    }
    ProgramsFolder programs;
    FetchProgramsFolder(programs);
    WideBuffer folder(JoinWide(3, programs.text, L"\\", folderName));
    RemoveBelowProgramsFolder(programs.text, folder.Get());
    return 0;
}
