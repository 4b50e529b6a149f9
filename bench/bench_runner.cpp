// SPDX-License-Identifier: MIT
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
// for the whole run (see the keeper in wmain) and reads each child's full
// exit code.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

#include <InstallSupport/shortcuts.h>

#include "files.h"
#include "handles.h"
#include "notice_window.h"
#include "pe_file.h"

namespace {

constexpr int kDefaultPairs = 30;
constexpr int kMinimumPairs = 20;
constexpr int kMinimumForeignFiles = 10000;
constexpr double kRoundTripTarget = 3.0;
constexpr long long kSizeTarget = 24 * 1024;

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

void Fail(const std::wstring& what)
{
    printf("bench_runner: %s\n", Utf8(what).c_str());
    fflush(stdout);
}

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
    const KernelHandle processHandle(process.hProcess);
    const KernelHandle threadHandle(process.hThread);
    WaitForSingleObject(processHandle.get(), INFINITE);
    const long long end = clock.Now();
    DWORD exitCode = 1;
    GetExitCodeProcess(processHandle.get(), &exitCode);
    if (exitCode != 0) {
        Fail(program + L" exited with " + std::to_wstring(exitCode));
        return -1;
    }
    return clock.Seconds(begin, end);
}

// A release tree as an installer leaves it (ReleaseTree), the programs to
// measure copied four folder levels below its root and its settings naming
// the release's Start Menu folder.
class Release {
public:
    Release(const std::wstring& root, std::wstring menuFolderName)
        : tree_(root), menuFolderName_(std::move(menuFolderName))
    {
    }

    bool LayOut() const
    {
        if (!DirectoryExists(tree_.ProgramFolder())) {
            Fail(L"cannot make the release tree " + tree_.root());
            return false;
        }
        if (!tree_.WriteGlobalSettings(SettingsContent(Utf8(menuFolderName_), "18.1"))) {
            Fail(L"cannot write the settings of " + tree_.root());
            return false;
        }
        for (const wchar_t* program : {kCreator, kRemover, kEmpty}) {
            if (!FileExists(tree_.PlaceProgram(program))) {
                Fail(L"cannot copy " + BuiltProgram(program));
                return false;
            }
        }
        return true;
    }

    std::wstring programFolder() const { return tree_.ProgramFolder(); }
    const std::wstring& menuFolderName() const { return menuFolderName_; }
    std::wstring creator() const { return tree_.ProgramFolder() + kCreator; }
    std::wstring remover() const { return tree_.ProgramFolder() + kRemover; }
    std::wstring empty() const { return tree_.ProgramFolder() + kEmpty; }

private:
    ReleaseTree tree_;
    std::wstring menuFolderName_;
};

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

std::wstring LinkPath(const std::wstring& programs, const Release& release)
{
    return programs + L"\\" + release.menuFolderName() + L"\\KZM\\KZM 18.1.lnk";
}

// Measurement 1: two starts of the empty program (A) against one start of
// the creator and one of the remover (B), alternated A B A B.
bool MeasureRoundTrip(const Clock& clock, const Release& tree, const std::wstring& programs,
                      int pairs, bool& targetMet)
{
    std::vector<double> empty;
    std::vector<double> creator;
    std::vector<double> remover;
    std::vector<double> ratios;
    const std::wstring link = LinkPath(programs, tree);
    const std::wstring menuFolder = programs + L"\\" + tree.menuFolderName();
    // The first pair warms the file cache and the loader; it is not counted.
    for (int pair = -1; pair < pairs; ++pair) {
        const double first = TimedRun(clock, tree.empty());
        const double second = TimedRun(clock, tree.empty());
        const double create = TimedRun(clock, tree.creator());
        if (first < 0 || second < 0 || create < 0) {
            return false;
        }
        if (!FileExists(link)) {
            Fail(L"the creator made no link at " + link);
            return false;
        }
        const double remove = TimedRun(clock, tree.remover());
        if (remove < 0) {
            return false;
        }
        if (DirectoryExists(menuFolder)) {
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
    printf("  target: median ratio <= %.1f: %s\n\n", kRoundTripTarget,
           targetMet ? "met" : "MISSED");
    return true;
}

int CountFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const SearchHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    int files = 0;
    for (bool more = static_cast<bool>(search); more;
         more = FindNextFileW(search.get(), &found) != FALSE) {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    }
    return files;
}

// Measurement 2: the remover's time when the release's Start Menu folder
// also holds foreign files, against the same with none. The creator runs
// before each timed remover, untimed, so that there is something to remove.
bool MeasureCrowdedRemoval(const Clock& clock, const Release& plain, const Release& crowded,
                           const std::wstring& programs, int pairs)
{
    const std::wstring crowdedFolder = programs + L"\\" + crowded.menuFolderName();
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
        if (!FileExists(LinkPath(programs, crowded))) {
            Fail(L"the creator made no link at " + LinkPath(programs, crowded));
            return false;
        }
        const double crowdedTime = TimedRun(clock, crowded.remover());
        if (plainTime < 0 || crowdedTime < 0) {
            return false;
        }
        // The foreign files keep their folder; only our subfolder may go.
        if (DirectoryExists(programs + L"\\" + plain.menuFolderName()) ||
            DirectoryExists(crowdedFolder + L"\\KZM") || !DirectoryExists(crowdedFolder)) {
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

bool ReportSizes(int& missed)
{
    printf("sizes\n");
    for (const wchar_t* program : {kCreator, kRemover}) {
        PeFile pe;
        if (!ReadPe(BuiltProgram(program), &pe)) {
            Fail(L"cannot read the headers of " + BuiltProgram(program));
            return false;
        }
        const long long file = static_cast<long long>(pe.bytes.size());
        const long long code = file - pe.SectionBytes(".rsrc");
        const bool met = code <= kSizeTarget;
        missed += met ? 0 : 1;
        printf("  %-24s %7lld bytes, %7lld without .rsrc (%.1f KiB)  target <= %lld KiB: %s\n",
               Utf8(program).c_str(), file, code, static_cast<double>(code) / 1024,
               kSizeTarget / 1024, met ? "met" : "MISSED");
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
        printf("%s\n",
               programs.empty() ? "" : Utf8(programs + L"\\" + kCrowdedFolder + arch).c_str());
        return programs.empty() ? 1 : 0;
    }
    const int pairs = argc > 2 ? std::max(kMinimumPairs, _wtoi(argv[2])) : kDefaultPairs;

    // On Wine a COM apartment needs the desktop process, which ends about a
    // second after the last process attached to the desktop has gone. A
    // hidden window of ours keeps the desktop in use for the whole run;
    // otherwise a program started after a pause would also pay for a new
    // desktop process.
    const NoticeWindow keeper;
    if (!keeper.created()) {
        Fail(L"cannot attach to the desktop");
        return 1;
    }
    const Clock clock;
    const std::wstring programs = ProgramsFolder();
    if (programs.empty()) {
        Fail(L"the shell names no Programs folder");
        return 1;
    }
    const Release plain(work + L"\\" + arch + L"\\Plain\\Release 18", kPlainFolder + arch);
    const Release crowded(work + L"\\" + arch + L"\\Crowded\\Release 18", kCrowdedFolder + arch);
    if (!plain.LayOut() || !crowded.LayOut()) {
        return 1;
    }
    printf("== %s  (programs in %s, links in %s)\n\n", Utf8(arch).c_str(),
           Utf8(plain.programFolder()).c_str(), Utf8(programs).c_str());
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
    printf("%s: %d target(s) missed\n", Utf8(arch).c_str(), missed);
    fflush(stdout);
    return 0;
}
