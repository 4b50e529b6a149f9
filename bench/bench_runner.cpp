// bench_runner: times CreateMenuShortcuts.exe and RemoveMenuShortcuts.exe
// against an empty GUI program and reads the sizes of both executables.
//
//   bench_runner.exe --crowded-folder
//   bench_runner.exe WORK_FOLDER [PAIRS]
//
// The first form prints the Start Menu folder that is to hold the foreign
// files (the caller plants them from the Unix side: through Wine, each new
// name in a large folder costs a scan of the whole folder, and planting
// 10,000 takes about 25 s). The second lays out release trees below
// WORK_FOLDER with copies of the programs that sit next to this one, then
// prints the figures and whether each target is met. Exit code 0 when the
// benchmark ran (missed targets included), 1 when it could not run or a
// program did not do its work.
//
// The clock runs here, on the Windows side, rather than in a Unix script: a
// start is timed from CreateProcessW to the signalled process handle with
// QueryPerformanceCounter, which is what an installer waits for, without the
// fork and exec of a script interpreter or the teardown of the Unix loader
// process after the Windows process has ended in each sample. Being one
// long-lived process, the runner also keeps Wine's desktop process alive
// for the whole run (see DesktopKeeper) and reads each child's full exit
// code.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "internal/owned.h"
#include "shortcuts.h"

using installsupport::internal::Owned;
using installsupport::internal::UniqueHandle;
namespace owned_detail = installsupport::internal::owned_detail;

namespace {

constexpr int kDefaultPairs = 30;
constexpr int kMinimumPairs = 20;
constexpr int kMinimumForeignFiles = 10000;
constexpr double kRoundTripTarget = 3.0;
constexpr long long kSizeTarget = 64 * 1024;

#if defined(_WIN64)
constexpr wchar_t kArch[] = L"x86_64";
#else
constexpr wchar_t kArch[] = L"i686";
#endif

constexpr wchar_t kCreator[] = L"CreateMenuShortcuts.exe";
constexpr wchar_t kRemover[] = L"RemoveMenuShortcuts.exe";
constexpr wchar_t kEmpty[] = L"empty_program.exe";
constexpr wchar_t kPlainFolder[] = L"Quorl Plain ";
constexpr wchar_t kCrowdedFolder[] = L"Quorl Crowded ";

std::string Narrow(const std::wstring& text)
{
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1) {
        return std::string();
    }
    std::string result(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], needed, nullptr, nullptr);
    result.resize(static_cast<size_t>(needed - 1));
    return result;
}

void Fail(const std::wstring& what)
{
    printf("bench_runner: %s\n", Narrow(what).c_str());
    fflush(stdout);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring OwnFolder()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// On Wine a COM apartment needs the desktop process, which ends about a
// second after the last process attached to the desktop has gone. A hidden
// window of ours, pumped on its own thread so that no broadcast ever waits
// for it, keeps the desktop in use for the whole run; otherwise a program
// started after a pause would also pay for a new desktop process.
class DesktopKeeper {
public:
    DesktopKeeper()
    {
        ready_ = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        thread_ = UniqueHandle(CreateThread(nullptr, 0, Run, this, 0, &threadId_));
        if (thread_ && ready_) {
            WaitForSingleObject(ready_.Get(), INFINITE);
        }
    }
    DesktopKeeper(const DesktopKeeper&) = delete;
    DesktopKeeper& operator=(const DesktopKeeper&) = delete;
    ~DesktopKeeper()
    {
        if (thread_) {
            PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
            WaitForSingleObject(thread_.Get(), INFINITE);
        }
    }
    bool active() const { return window_ != nullptr; }

private:
    static DWORD WINAPI Run(void* parameter)
    {
        auto* self = static_cast<DesktopKeeper*>(parameter);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KzmBenchDesktopKeeper";
        RegisterClassW(&windowClass);
        // Never shown: no WS_VISIBLE and no ShowWindow.
        self->window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
        MSG message;
        // The queue exists now, so the quit message cannot be lost.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(self->ready_.Get());
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        if (self->window_ != nullptr) {
            DestroyWindow(self->window_);
        }
        return 0;
    }

    UniqueHandle ready_;
    UniqueHandle thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
};

class Clock {
public:
    Clock() { QueryPerformanceFrequency(&frequency_); }
    long long Now() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
    double Seconds(long long from, long long to) const
    {
        return static_cast<double>(to - from) / static_cast<double>(frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_{};
};

// Runs the program with no arguments and returns the seconds from the start
// request to its end, or a negative value when it could not start or did not
// exit with 0.
double TimedRun(const Clock& clock, const std::wstring& program)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const long long begin = clock.Now();
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Fail(L"cannot start " + program);
        return -1;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    const long long end = clock.Now();
    DWORD exitCode = 1;
    GetExitCodeProcess(processHandle.Get(), &exitCode);
    if (exitCode != 0) {
        Fail(program + L" exited with " + std::to_wstring(exitCode));
        return -1;
    }
    return clock.Seconds(begin, end);
}

// A release tree as an installer leaves it: the programs four folder levels
// below the root, the settings below commonfiles.
struct ReleaseTree {
    std::wstring setupFolder;  // with a trailing backslash
    std::wstring menuFolderName;
    std::wstring creator() const { return setupFolder + kCreator; }
    std::wstring remover() const { return setupFolder + kRemover; }
    std::wstring empty() const { return setupFolder + kEmpty; }
};

bool CreateFolders(const std::wstring& path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
    return Exists(path);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                             nullptr) &&
        written == bytes.size();
}

bool LayOutTree(const std::wstring& root, const std::wstring& menuFolderName, ReleaseTree& tree)
{
    tree.setupFolder = root + L"\\KZM\\bin\\tools\\setup\\";
    tree.menuFolderName = menuFolderName;
    const std::wstring settings = root + L"\\commonfiles\\globalsettings";
    if (!CreateFolders(settings) || !CreateFolders(tree.setupFolder.substr(0, tree.setupFolder.size() - 1))) {
        Fail(L"cannot make the release tree " + root);
        return false;
    }
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<release>\n"
        "  <startMenu startMenuFolderName=\"" + Narrow(menuFolderName) +
        "\" startMenuShortcutAppendRevision=\"18.1\"/>\n"
        "</release>\n";
    if (!WriteFileBytes(settings + L"\\relinfo.xml", xml)) {
        Fail(L"cannot write the settings of " + root);
        return false;
    }
    const std::wstring from = OwnFolder();
    for (const wchar_t* program : {kCreator, kRemover, kEmpty}) {
        if (!CopyFileW((from + program).c_str(), (tree.setupFolder + program).c_str(), FALSE)) {
            Fail(L"cannot copy " + from + program);
            return false;
        }
    }
    return true;
}

// The folder the programs work in, as they find it.
std::wstring ProgramsFolder()
{
    const int needed = GetProgramsFolder(nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(needed));
    GetProgramsFolder(buffer.data(), needed);
    return std::wstring(buffer.data());
}

struct Spread {
    double median = 0;
    double lowerQuartile = 0;
    double upperQuartile = 0;
    double minimum = 0;
    double maximum = 0;
};

double Quantile(const std::vector<double>& sorted, double q)
{
    const double position = q * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = position - static_cast<double>(below);
    return sorted[below] * (1 - weight) + sorted[above] * weight;
}

Spread Summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Spread spread;
    spread.median = Quantile(samples, 0.5);
    spread.lowerQuartile = Quantile(samples, 0.25);
    spread.upperQuartile = Quantile(samples, 0.75);
    spread.minimum = samples.front();
    spread.maximum = samples.back();
    return spread;
}

void PrintMilliseconds(const char* label, const std::vector<double>& seconds)
{
    const Spread s = Summarise(seconds);
    printf("  %-34s median %7.1f ms  (IQR %.1f-%.1f)\n", label, s.median * 1000,
           s.lowerQuartile * 1000, s.upperQuartile * 1000);
}

Spread PrintRatio(const char* label, const std::vector<double>& ratios)
{
    const Spread s = Summarise(ratios);
    printf("  %-34s median %7.2f     (IQR %.2f-%.2f, min %.2f, max %.2f)\n", label, s.median,
           s.lowerQuartile, s.upperQuartile, s.minimum, s.maximum);
    return s;
}

std::wstring LinkPath(const std::wstring& programs, const ReleaseTree& tree)
{
    return programs + L"\\" + tree.menuFolderName + L"\\KZM\\KZM 18.1.lnk";
}

// Measurement 1: two starts of the empty program (A) against one start of
// the creator and one of the remover (B), alternated A B A B.
bool MeasureRoundTrip(const Clock& clock, const ReleaseTree& tree, const std::wstring& programs,
                      int pairs, bool& targetMet)
{
    std::vector<double> empty;
    std::vector<double> creator;
    std::vector<double> remover;
    std::vector<double> ratios;
    const std::wstring link = LinkPath(programs, tree);
    const std::wstring menuFolder = programs + L"\\" + tree.menuFolderName;
    // The first pair warms the file cache and the loader; it is not counted.
    for (int pair = -1; pair < pairs; ++pair) {
        const double first = TimedRun(clock, tree.empty());
        const double second = TimedRun(clock, tree.empty());
        const double create = TimedRun(clock, tree.creator());
        if (first < 0 || second < 0 || create < 0) {
            return false;
        }
        if (!Exists(link)) {
            Fail(L"the creator made no link at " + link);
            return false;
        }
        const double remove = TimedRun(clock, tree.remover());
        if (remove < 0) {
            return false;
        }
        if (Exists(menuFolder)) {
            Fail(L"the remover left " + menuFolder);
            return false;
        }
        if (pair < 0) {
            continue;
        }
        empty.push_back(first);
        empty.push_back(second);
        creator.push_back(create);
        remover.push_back(remove);
        ratios.push_back((create + remove) / (first + second));
    }
    std::vector<double> emptyPairs;
    std::vector<double> roundTrips;
    for (size_t i = 0; i < creator.size(); ++i) {
        emptyPairs.push_back(empty[2 * i] + empty[2 * i + 1]);
        roundTrips.push_back(creator[i] + remover[i]);
    }
    printf("round trip: creator + remover vs two starts of the empty program, %d pairs\n", pairs);
    PrintMilliseconds("empty program, one start", empty);
    PrintMilliseconds("CreateMenuShortcuts.exe", creator);
    PrintMilliseconds("RemoveMenuShortcuts.exe", remover);
    PrintMilliseconds("two empty starts", emptyPairs);
    PrintMilliseconds("round trip", roundTrips);
    const Spread ratio = PrintRatio("ratio round trip / two empty", ratios);
    targetMet = ratio.median <= kRoundTripTarget;
    printf("  target: median ratio <= %.1f: %s\n\n", kRoundTripTarget, targetMet ? "met" : "MISSED");
    return true;
}

void CloseSearch(HANDLE search) { FindClose(search); }
using UniqueSearch = Owned<HANDLE, CloseSearch, owned_detail::IsInvalidHandle>;

int CountFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    UniqueSearch search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) {
        return 0;
    }
    int files = 0;
    do {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    } while (FindNextFileW(search.Get(), &found));
    return files;
}

// Measurement 2: the remover's time when the release's Start Menu folder
// also holds foreign files, against the same with none. The creator runs
// before each timed remover, untimed, so that there is something to remove.
bool MeasureCrowdedRemoval(const Clock& clock, const ReleaseTree& plain, const ReleaseTree& crowded,
                           const std::wstring& programs, int pairs)
{
    const std::wstring crowdedFolder = programs + L"\\" + crowded.menuFolderName;
    const int foreignFiles = CountFiles(crowdedFolder);
    if (foreignFiles < kMinimumForeignFiles) {
        Fail(L"plant the foreign files in " + crowdedFolder + L" first (see --crowded-folder)");
        return false;
    }
    std::vector<double> none;
    std::vector<double> many;
    std::vector<double> ratios;
    for (int pair = -1; pair < pairs; ++pair) {
        if (TimedRun(clock, plain.creator()) < 0) {
            return false;
        }
        const double plainTime = TimedRun(clock, plain.remover());
        if (TimedRun(clock, crowded.creator()) < 0) {
            return false;
        }
        if (!Exists(LinkPath(programs, crowded))) {
            Fail(L"the creator made no link at " + LinkPath(programs, crowded));
            return false;
        }
        const double crowdedTime = TimedRun(clock, crowded.remover());
        if (plainTime < 0 || crowdedTime < 0) {
            return false;
        }
        // The foreign files keep their folder; only our subfolder may go.
        if (Exists(programs + L"\\" + plain.menuFolderName) || Exists(crowdedFolder + L"\\KZM") ||
            !Exists(crowdedFolder)) {
            Fail(L"the remover did not leave the folders as expected");
            return false;
        }
        if (pair < 0) {
            continue;
        }
        none.push_back(plainTime);
        many.push_back(crowdedTime);
        ratios.push_back(crowdedTime / plainTime);
    }
    printf("remover with %d foreign files in the release's Start Menu folder vs none, %d pairs\n",
           foreignFiles, pairs);
    PrintMilliseconds("no foreign files", none);
    PrintMilliseconds("with the foreign files", many);
    PrintRatio("ratio with / without", ratios);
    const double perFile = (Summarise(many).median - Summarise(none).median) / foreignFiles;
    printf("  extra cost per foreign file        %.1f us (from the medians)\n\n", perFile * 1e6);
    return true;
}

struct PeSizes {
    long long file = 0;
    long long resources = 0;
};

// The file's size and the raw size of its .rsrc section, from the section
// table of the PE headers.
bool ReadPeSizes(const std::wstring& path, PeSizes& sizes)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size)) {
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
        got != bytes.size() || bytes.size() < sizeof(IMAGE_DOS_HEADER)) {
        return false;
    }
    IMAGE_DOS_HEADER dos;
    memcpy(&dos, bytes.data(), sizeof dos);
    const size_t headers = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || headers + 4 + sizeof(IMAGE_FILE_HEADER) > bytes.size()) {
        return false;
    }
    IMAGE_FILE_HEADER coff;
    memcpy(&coff, bytes.data() + headers + 4, sizeof coff);
    size_t section = headers + 4 + sizeof coff + coff.SizeOfOptionalHeader;
    sizes.file = size.QuadPart;
    for (int i = 0; i < coff.NumberOfSections; ++i, section += sizeof(IMAGE_SECTION_HEADER)) {
        if (section + sizeof(IMAGE_SECTION_HEADER) > bytes.size()) {
            return false;
        }
        IMAGE_SECTION_HEADER header;
        memcpy(&header, bytes.data() + section, sizeof header);
        if (memcmp(header.Name, ".rsrc\0\0\0", 8) == 0) {
            sizes.resources += header.SizeOfRawData;
        }
    }
    return true;
}

bool ReportSizes(int& missed)
{
    printf("sizes\n");
    const std::wstring folder = OwnFolder();
    for (const wchar_t* program : {kCreator, kRemover}) {
        PeSizes sizes;
        if (!ReadPeSizes(folder + program, sizes)) {
            Fail(L"cannot read the headers of " + folder + program);
            return false;
        }
        const long long code = sizes.file - sizes.resources;
        const bool met = code <= kSizeTarget;
        missed += met ? 0 : 1;
        printf("  %-24s %7lld bytes, %7lld without .rsrc (%.1f KiB)  target <= 64 KiB: %s\n",
               Narrow(program).c_str(), sizes.file, code, static_cast<double>(code) / 1024,
               met ? "met" : "MISSED");
    }
    printf("\n");
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Plain line ends: the output is read on the Unix side.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2) {
        printf("usage: bench_runner --crowded-folder | WORK_FOLDER [PAIRS]\n");
        return 1;
    }
    const std::wstring arch = kArch;
    const std::wstring work = argv[1];
    if (work == L"--crowded-folder") {
        const std::wstring programs = ProgramsFolder();
        printf("%s\n", programs.empty() ? "" : Narrow(programs + L"\\" + kCrowdedFolder + arch).c_str());
        return programs.empty() ? 1 : 0;
    }
    const int pairs = argc > 2 ? std::max(kMinimumPairs, _wtoi(argv[2])) : kDefaultPairs;

    DesktopKeeper keeper;
    if (!keeper.active()) {
        Fail(L"cannot attach to the desktop");
        return 1;
    }
    const Clock clock;
    const std::wstring programs = ProgramsFolder();
    if (programs.empty()) {
        Fail(L"the shell names no Programs folder");
        return 1;
    }
    ReleaseTree plain;
    ReleaseTree crowded;
    if (!LayOutTree(work + L"\\" + arch + L"\\Plain\\Release 18", kPlainFolder + arch, plain) ||
        !LayOutTree(work + L"\\" + arch + L"\\Crowded\\Release 18", kCrowdedFolder + arch, crowded)) {
        return 1;
    }
    printf("== %s  (programs in %s, links in %s)\n\n", Narrow(arch).c_str(),
           Narrow(plain.setupFolder).c_str(), Narrow(programs).c_str());
    fflush(stdout);

    int missed = 0;
    bool roundTripMet = false;
    if (!MeasureRoundTrip(clock, plain, programs, pairs, roundTripMet)) {
        return 1;
    }
    missed += roundTripMet ? 0 : 1;
    fflush(stdout);
    if (!MeasureCrowdedRemoval(clock, plain, crowded, programs, pairs)) {
        return 1;
    }
    if (!ReportSizes(missed)) {
        return 1;
    }
    printf("%s: %d target(s) missed\n", Narrow(arch).c_str(), missed);
    fflush(stdout);
    return 0;
}
