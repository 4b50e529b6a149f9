// SPDX-License-Identifier: MIT
#include <InstallSupport/shortcuts.h>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <direct.h>

#include <InstallSupport/layout.h>

#include "internal/buffers.h"
#include "internal/file_presence.h"
#include "internal/menu_names.h"
#include "internal/owned.h"
#include "internal/result_codes.h"
#include "internal/security_descriptor.h"
#include "internal/size_query.h"

using installsupport::internal::AllocateAdministratorsSid;
using installsupport::internal::AsResult;
using installsupport::internal::BuildOneEntryDescriptor;
using installsupport::internal::ComPtr;
using installsupport::internal::CopyWide;
using installsupport::internal::IsAbsent;
using installsupport::internal::IsAcceptableFolderPath;
using installsupport::internal::IsAcceptableSubfolder;
using installsupport::internal::IsSeparator;
using installsupport::internal::IsShortEnoughFolder;
using installsupport::internal::ItemList;
using installsupport::internal::kGeneralFailure;
using installsupport::internal::kLongestTarget;
using installsupport::internal::LinkPathParts;
using installsupport::internal::MeasureLinkPath;
using installsupport::internal::NamesProgramsFolder;
using installsupport::internal::OwnedDescriptor;
using installsupport::internal::ProvideText;
using installsupport::internal::QueryText;
using installsupport::internal::QueryValue;
using installsupport::internal::StoreEmptyText;
using installsupport::internal::TargetLength;
using installsupport::internal::UniqueBstr;
using installsupport::internal::UniqueFind;
using installsupport::internal::UniqueHandle;
using installsupport::internal::WideBuffer;
using installsupport::internal::WriteLinkPath;

namespace {

// SHGetSpecialFolderPathW writes at most MAX_PATH characters and a terminator.
constexpr int kProgramsFolderCapacity = MAX_PATH + 1;
constexpr int kFolderHoldsFiles = ERROR_FILE_EXISTS;
// Named before it is wrapped: pasted whole into HRESULT_FROM_WIN32, the
// headers' literal (206l, from __MSABI_LONG) would count as this file's own
// lowercase suffix, on no line that a suppression could name.
constexpr DWORD kFilenameTooLong = ERROR_FILENAME_EXCED_RANGE;
constexpr int kTargetTooLong = static_cast<int>(HRESULT_FROM_WIN32(kFilenameTooLong));

// The administrator test: the token is opened to be duplicated for the
// check, and the descriptor grants the Administrators group read and write
// of the mapping below, of which the check asks for read.
constexpr DWORD kTokenAccess = TOKEN_DUPLICATE | TOKEN_QUERY;
constexpr DWORD kCheckRead = 1;
constexpr DWORD kCheckWrite = 2;
constexpr DWORD kAdministratorAccess = kCheckRead | kCheckWrite;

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
    return QueryText(GetProgramsFolder);
}

bool IsEmpty(const wchar_t* text)
{
    return text == nullptr || text[0] == L'\0';
}

// A null text counts as empty everywhere in this role: the shell link object
// and the file calls would read through it.
const wchar_t* OrEmpty(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

// Whether each component of `path` from `relativeAt` on, as far as it
// exists, has the name that `path` gives it, case aside. The platform also
// takes a folder's or a file's 8.3 alias ("OTHE~0EL" for "Other Product
// Folder", "OTHE~1YW.LNK" for "Other Product Link.lnk"), so a name from the
// settings or a caller could reach another product's folder or link. What is
// not there yet, nor anything below it, is ours to make.
bool NamesItsOwnPath(const wchar_t* path, size_t relativeAt)
{
    // A path that cannot be walked is not verified, and is not ours.
    WideBuffer walked = CopyWide(path);
    if (!walked) {
        return false;
    }
    wchar_t* text = walked.Get();
    size_t component = relativeAt;
    for (size_t at = relativeAt;; ++at) {
        const wchar_t ended = text[at];
        if (!IsSeparator(ended) && ended != L'\0') {
            continue;
        }
        const size_t length = at - component;
        if (length > 0) {
            text[at] = L'\0';
            WIN32_FIND_DATAW found{};
            const UniqueFind find(FindFirstFileW(text, &found));
            if (!find) {
                const DWORD error = GetLastError();
                return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            }
            if (CompareStringOrdinal(found.cFileName, -1, text + component,
                                     static_cast<int>(length), TRUE) != CSTR_EQUAL) {
                return false;
            }
            text[at] = ended;
        }
        if (ended == L'\0') {
            return true;
        }
        component = at + 1;
    }
}

// The shell's own folders inside the Programs folders, in either scope:
// StartUp, whose links run at every logon, and Administrative Tools. Asked
// of the shell, which knows them under their names in any language and
// wherever they were moved.
constexpr int kShellsOwnFolders[] = {CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_ADMINTOOLS,
                                     CSIDL_COMMON_ADMINTOOLS};

// The next component of `path` from `at` on, separators before it skipped;
// its length is 0 at the end of the path.
struct Component {
    const wchar_t* text;
    size_t length;
};

Component NextComponent(const wchar_t* path, size_t& at)
{
    while (IsSeparator(path[at])) {
        ++at;
    }
    const size_t start = at;
    while (path[at] != L'\0' && !IsSeparator(path[at])) {
        ++at;
    }
    return {path + start, at - start};
}

// Whether `path` is `folder` or lies below it, compared component by
// component and case aside, as the file system compares names: doubled
// separators and slashes name the same folder. A comparison that fails
// tells nothing, and the answer is yes then.
bool MayBeAtOrBelow(const wchar_t* path, const wchar_t* folder)
{
    size_t pathAt = 0;
    size_t folderAt = 0;
    for (;;) {
        const Component wanted = NextComponent(folder, folderAt);
        if (wanted.length == 0) {
            return true;
        }
        const Component found = NextComponent(path, pathAt);
        const int order = CompareStringOrdinal(found.text, static_cast<int>(found.length),
                                               wanted.text, static_cast<int>(wanted.length), TRUE);
        if (order != CSTR_EQUAL) {
            return order == 0;
        }
    }
}

// Whether `path` reaches into one of the shell's own folders. A folder that
// the shell cannot name may be any of them: the answer is yes then.
bool ReachesShellsOwnFolder(const wchar_t* path)
{
    for (const int csidl : kShellsOwnFolders) {
        wchar_t folder[MAX_PATH];
        if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                    SHGFP_TYPE_CURRENT, folder)) ||
            MayBeAtOrBelow(path, folder)) {
            return true;
        }
    }
    return false;
}

// <Programs><subfolder>\<linkName>[ <suffix>].lnk: the one rule by which
// links are both written and found again. Empty when the path or its
// folder's is longer than every Windows takes (measured before anything is
// walked or made), when the subfolder or the link's file name breaks the
// naming rule, when the link would stand in one of the shell's own folders,
// when an existing folder or file of it answers to another name, or when
// the memory for the path cannot be had: such a link is neither written nor
// deleted.
WideBuffer ComposeLinkPath(const wchar_t* programs, const wchar_t* subfolder,
                           const wchar_t* linkName, const wchar_t* suffix)
{
    const LinkPathParts parts{programs, subfolder, linkName, suffix};
    size_t length = 0;
    if (!MeasureLinkPath(parts, length)) {
        return WideBuffer();
    }
    WideBuffer linkPath(AllocateWide(static_cast<unsigned int>(length + 1)));
    if (!linkPath || !WriteLinkPath(parts, linkPath.Get()) ||
        ReachesShellsOwnFolder(linkPath.Get()) ||
        !NamesItsOwnPath(linkPath.Get(), wcslen(programs))) {
        return WideBuffer();
    }
    return linkPath;
}

// Without a release root the release's own settings cannot be read: its
// revision is unknown, and the default names would be another release's.
bool ReleaseRootKnown()
{
    return !IsEmpty(QueryText(GetInstallRoot).Get());
}

bool ModulePathKnown()
{
    return GetModulePath(nullptr, 0) > 1;
}

// Where a reading variant takes its revision from, and whether that source
// can be read at all.
struct RevisionSource {
    int (*read)(wchar_t** value);
    bool (*known)();
};

constexpr RevisionSource kReleaseRevision{GetRevisionSuffix, ReleaseRootKnown};
constexpr RevisionSource kLocalRevision{GetLocalRevisionSuffix, ModulePathKnown};

// A menu link as a public variant describes it, in the order of their
// parameters: built once there and handed on whole.
struct MenuLink {
    const wchar_t* targetFolder;
    const wchar_t* targetFile;
    const wchar_t* arguments;
    const wchar_t* iconPath;
    const wchar_t* workingDirectory;
    const wchar_t* subfolder;
    const wchar_t* linkName;
    const wchar_t* description;
    int showCommand;
};

// A path that could not be composed (no memory for it) names nothing; nor
// does one longer than a link's folder may be, which was never made for a
// link. The shell's own folders are the shell's. True when the folder was
// there and is gone.
bool RemoveBelowProgramsFolder(const wchar_t* programs, const wchar_t* path)
{
    return !IsEmpty(programs) && path != nullptr && IsShortEnoughFolder(path) &&
           !NamesProgramsFolder(programs, path) && !ReachesShellsOwnFolder(path) &&
           NamesItsOwnPath(path, wcslen(programs)) && RemoveFolderIfNoFiles(path) == 0 &&
           IsAbsent(path);
}

// Ends `path` after the separator before its last component, closing
// separators aside; false when no component of it below the Programs folder
// is left.
bool CutToParent(wchar_t* path, size_t programsLength)
{
    size_t end = wcslen(path);
    while (end > programsLength && IsSeparator(path[end - 1])) {
        --end;
    }
    while (end > programsLength && !IsSeparator(path[end - 1])) {
        --end;
    }
    path[end] = L'\0';
    return end > programsLength;
}

// What the shell lists in a folder: a failure code, a file, or no file.
constexpr HRESULT kNoFileListed = S_FALSE;

HRESULT ListFirstFile(const wchar_t* path)
{
    // Not used below: creating the desktop's folder object is the listing's
    // first step, and a shell that cannot make it cannot list a folder
    // either; its failure code is the caller's answer.
    ComPtr<IShellFolder> desktopObject;
    HRESULT result = CoCreateInstance(CLSID_ShellDesktop, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellFolder, desktopObject.ReceiveVoid());
    if (FAILED(result)) {
        return result;
    }
    ComPtr<IShellFolder> desktop;
    result = SHGetDesktopFolder(desktop.Receive());
    if (FAILED(result)) {
        return result;
    }
    // Each item list keeps its own reference to the shell's allocator, so the
    // owners below may go in any order.
    ItemList folderList;
    {
        UniqueBstr name(SysAllocString(path));
        ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        result = name ? desktop->ParseDisplayName(nullptr, nullptr, name.Get(), nullptr,
                                                  folderList.ReceiveRelative(), &attributes)
                      : E_OUTOFMEMORY;
    }
    if (FAILED(result)) {
        return result;
    }
    ComPtr<IShellFolder> folder;
    result =
        desktop->BindToObject(folderList.Get(), nullptr, IID_IShellFolder, folder.ReceiveVoid());
    if (FAILED(result)) {
        return result;
    }
    ItemList item;
    ComPtr<IMalloc> allocator;
    if (SUCCEEDED(SHGetMalloc(allocator.Receive()))) {
        folderList.UseAllocator(allocator);
        item.UseAllocator(allocator);
    }
    // Without SHCONTF_FOLDERS and SHCONTF_INCLUDEHIDDEN: only visible files.
    ComPtr<IEnumIDList> enumerator;
    result = folder->EnumObjects(nullptr, SHCONTF_NONFOLDERS, enumerator.Receive());
    if (FAILED(result)) {
        return result;
    }
    if (!enumerator) {
        return result == S_FALSE ? kNoFileListed : S_OK;
    }
    return enumerator->Next(1, item.ReceiveChild(), nullptr) == S_FALSE ? kNoFileListed : S_OK;
}

// The token the calling thread acts with: its own while it impersonates, the
// process's otherwise. Empty on failure.
UniqueHandle OpenEffectiveToken()
{
    UniqueHandle token;
    if (OpenThreadToken(GetCurrentThread(), kTokenAccess, TRUE, token.Receive())) {
        return token;
    }
    if (GetLastError() == ERROR_NO_TOKEN) {
        OpenProcessToken(GetCurrentProcess(), kTokenAccess, token.Receive());
    }
    return token;
}

// AccessCheck grants what the descriptor allows only to the groups that the
// token holds enabled: a group held for deny only, as by an administrator
// who is not elevated, is refused. 0 when the check itself fails.
int CheckReadAccess(PSECURITY_DESCRIPTOR descriptor, HANDLE impersonation)
{
    GENERIC_MAPPING mapping{kCheckRead, kCheckWrite, 0, kAdministratorAccess};
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof privileges;
    static_assert(sizeof privileges == 20, "room for one privilege");
    DWORD granted = 0;
    BOOL accessStatus = FALSE;
    if (!AccessCheck(descriptor, impersonation, kCheckRead, &mapping, &privileges,
                     &privilegesLength, &granted, &accessStatus)) {
        return 0;
    }
    return accessStatus;
}

// The revision of the fixed-suffix variants.
constexpr wchar_t kFixedSuffix[] = L"18.1";

int AddLink(const MenuLink& link, const wchar_t* suffix)
{
    WideBuffer programs = QueryProgramsFolder();
    if (IsEmpty(programs.Get())) {
        return 0;
    }
    WideBuffer linkPath = ComposeLinkPath(programs.Get(), link.subfolder, link.linkName, suffix);
    if (!linkPath) {
        return 0;
    }
    WideBuffer target(JoinWide(4, L"\"", link.targetFolder, link.targetFile, L"\""));
    if (!target) {
        return 0;
    }
    WriteShellLink(linkPath.Get(), target.Get(), link.arguments, link.workingDirectory,
                   link.description, link.iconPath, 0, link.showCommand);
    return 0;
}

int AddLinkWithRevision(const MenuLink& link, const RevisionSource& source)
{
    if (!source.known()) {
        return 0;
    }
    // Without the revision, or with one that changed between its two reads,
    // the link's name is unknown: the name without one is another release's.
    const WideBuffer suffix = QueryValue(source.read);
    if (!suffix) {
        return 0;
    }
    return AddLink(link, suffix.Get());
}

int DeleteLink(const wchar_t* subfolder, const wchar_t* linkName, const wchar_t* suffix)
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

int DeleteLinkWithRevision(const wchar_t* subfolder, const wchar_t* linkName,
                           const RevisionSource& source)
{
    if (!source.known()) {
        return 0;
    }
    const WideBuffer suffix = QueryValue(source.read);
    if (!suffix) {
        return 0;
    }
    return DeleteLink(subfolder, linkName, suffix.Get());
}

}  // namespace

int IsAdministrator()
{
    const UniqueHandle token = OpenEffectiveToken();
    if (!token) {
        return 0;
    }
    UniqueHandle impersonation;
    if (!DuplicateToken(token.Get(), SecurityImpersonation, impersonation.Receive())) {
        return 0;
    }
    const OwnedDescriptor descriptor =
        BuildOneEntryDescriptor(AllocateAdministratorsSid(), kAdministratorAccess);
    if (!descriptor) {
        return 0;
    }
    return CheckReadAccess(descriptor.Get(), impersonation.Get());
}

int GetProgramsFolder(wchar_t* buffer, int capacity)
{
    StoreEmptyText(buffer, capacity);
    ProgramsFolder folder;
    FetchProgramsFolder(folder);
    return ProvideText(folder.text, wcslen(folder.text), buffer, capacity);
}

int WriteShellLink(const wchar_t* linkPath, const wchar_t* target, const wchar_t* arguments,
                   const wchar_t* workingDirectory, const wchar_t* description,
                   const wchar_t* iconPath, int iconIndex, int showCommand)
{
    linkPath = OrEmpty(linkPath);
    target = OrEmpty(target);
    arguments = OrEmpty(arguments);
    workingDirectory = OrEmpty(workingDirectory);
    description = OrEmpty(description);
    const size_t targetLength = TargetLength(target);
    if (targetLength == 0) {
        return AsResult(E_INVALIDARG);
    }
    if (targetLength > kLongestTarget) {
        return kTargetTooLong;
    }
    // Never balanced: the apartment serves every later shell call of the
    // thread, and leaving it costs nothing in a program that exits after one
    // pass.
    CoInitialize(nullptr);

    WideBuffer folder = CopyWide(linkPath);
    if (!folder) {
        return AsResult(E_OUTOFMEMORY);
    }
    CutLastPathPart(folder.Get());
    PathRemoveBackslashW(folder.Get());
    CreateDirectoryTree(folder.Get());

    // A system without the shell's link class has no links to write: 0, as
    // for a link written.
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.ReceiveVoid()))) {
        return 0;
    }
    // The target and the arguments say what the link starts: a link saved
    // without them would start nothing or the wrong thing, so a refusal
    // keeps it unsaved. The other properties only dress the link, and a link
    // that cannot be saved is simply not there: neither tells a caller
    // anything it could act on, so those results, and Save's, are not acted on.
    HRESULT result = link->SetPath(target);
    if (SUCCEEDED(result)) {
        result = link->SetArguments(arguments);
    }
    if (FAILED(result)) {
        return AsResult(result);
    }
    link->SetWorkingDirectory(workingDirectory);
    link->SetDescription(description);
    link->SetIconLocation(iconPath, iconIndex);
    link->SetShowCmd(showCommand);

    // A link object that refuses its own persist interface is broken.
    ComPtr<IPersistFile> file;
    const HRESULT queried = link->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(queried)) {
        return AsResult(queried);
    }
    UniqueBstr path(SysAllocString(linkPath));
    if (!path) {
        return AsResult(E_OUTOFMEMORY);
    }
    file->Save(path.Get(), TRUE);
    return 0;
}

int AddMenuShortcut(const wchar_t* targetFolder, const wchar_t* targetFile,
                    const wchar_t* arguments, const wchar_t* iconPath,
                    const wchar_t* workingDirectory, const wchar_t* subfolder,
                    const wchar_t* linkName, const wchar_t* description, int showCommand,
                    const wchar_t* suffix)
{
    const MenuLink link{targetFolder, targetFile, arguments,   iconPath,   workingDirectory,
                        subfolder,    linkName,   description, showCommand};
    return AddLink(link, suffix);
}

int AddMenuShortcutFixedSuffix(const wchar_t* targetFolder, const wchar_t* targetFile,
                               const wchar_t* arguments, const wchar_t* iconPath,
                               const wchar_t* workingDirectory, const wchar_t* subfolder,
                               const wchar_t* linkName, const wchar_t* description, int showCommand)
{
    const MenuLink link{targetFolder, targetFile, arguments,   iconPath,   workingDirectory,
                        subfolder,    linkName,   description, showCommand};
    return AddLink(link, kFixedSuffix);
}

int AddMenuShortcutRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                            const wchar_t* arguments, const wchar_t* iconPath,
                            const wchar_t* workingDirectory, const wchar_t* subfolder,
                            const wchar_t* linkName, const wchar_t* description, int showCommand)
{
    const MenuLink link{targetFolder, targetFile, arguments,   iconPath,   workingDirectory,
                        subfolder,    linkName,   description, showCommand};
    return AddLinkWithRevision(link, kReleaseRevision);
}

int AddMenuShortcutLocalRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                                 const wchar_t* arguments, const wchar_t* iconPath,
                                 const wchar_t* workingDirectory, const wchar_t* subfolder,
                                 const wchar_t* linkName, const wchar_t* description,
                                 int showCommand)
{
    const MenuLink link{targetFolder, targetFile, arguments,   iconPath,   workingDirectory,
                        subfolder,    linkName,   description, showCommand};
    return AddLinkWithRevision(link, kLocalRevision);
}

int DeleteLinkFile(const wchar_t* path)
{
    // Quotes cannot stand in a Windows file name, so in practice the first
    // attempt decides; the quoted one is kept for callers that expect both.
    path = OrEmpty(path);
    WideBuffer quoted(JoinWide(3, L"\"", path, L"\""));
    const BOOL deleted = DeleteFileW(path);
    // A name in quotes cannot exist on any of the platform's file systems:
    // the second deletion never succeeds.
    const BOOL quotedDeleted = quoted && DeleteFileW(quoted.Get());  // GCOVR_EXCL_BR_LINE
    return deleted || quotedDeleted ? 0 : kGeneralFailure;           // GCOVR_EXCL_BR_LINE
}

int DeleteMenuShortcut(const wchar_t* subfolder, const wchar_t* linkName, const wchar_t* suffix)
{
    return DeleteLink(subfolder, linkName, suffix);
}

int DeleteMenuShortcutRevision(const wchar_t* subfolder, const wchar_t* linkName)
{
    return DeleteLinkWithRevision(subfolder, linkName, kReleaseRevision);
}

int DeleteMenuShortcutFixedSuffix(const wchar_t* subfolder, const wchar_t* linkName)
{
    return DeleteLink(subfolder, linkName, kFixedSuffix);
}

int DeleteMenuShortcutNoSuffix(const wchar_t* subfolder, const wchar_t* linkName)
{
    return DeleteLink(subfolder, linkName, L"");
}

int DeleteMenuShortcutLocalRevision(const wchar_t* subfolder, const wchar_t* linkName)
{
    return DeleteLinkWithRevision(subfolder, linkName, kLocalRevision);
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
        return AsResult(listed);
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
    if (!IsAcceptableSubfolder(relativePath)) {
        return 0;
    }
    WideBuffer programs = QueryProgramsFolder();
    WideBuffer folder(JoinWide(2, programs.Get(), relativePath));
    RemoveBelowProgramsFolder(programs.Get(), folder.Get());
    return 0;
}

// Where RemoveMenuSubfolder asks GetProgramsFolder by query and fill (an
// administrator test for each call), this removal keeps the steps it was
// laid out with: one administrator test, and the folder straight from the
// shell into a buffer of 261 characters, which needs no size query because
// the shell never gives more than MAX_PATH characters. Both come to the same
// folder, since nothing between the calls can change the answer.
int RemoveMenuFolder(const wchar_t* folderName)
{
    if (!IsAcceptableFolderPath(folderName)) {
        return 0;
    }
    ProgramsFolder programs;
    FetchProgramsFolder(programs);
    WideBuffer folder(JoinWide(3, programs.text, L"\\", folderName));
    // The creator makes every level of a nested name ("Quorl\Release 18"):
    // each goes once it is left without files, the deepest first, up to the
    // first that stays.
    const size_t programsLength = wcslen(programs.text);
    bool removed = RemoveBelowProgramsFolder(programs.text, folder.Get());
    while (removed && CutToParent(folder.Get(), programsLength)) {
        removed = RemoveBelowProgramsFolder(programs.text, folder.Get());
    }
    return 0;
}
