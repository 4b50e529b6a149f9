// SPDX-License-Identifier: MIT
#include "probes.h"

#include <atomic>
#include <vector>

#include "files.h"

std::wstring ProbePath()
{
    return BuiltProgram(L"process_probe.exe");
}

std::wstring UniqueText(const std::wstring& hint)
{
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    swprintf(suffix, 64, L"%lX%lXn%u", GetCurrentProcessId(), GetTickCount(), counter++);
    return hint + suffix;
}

std::wstring CopyProbe(const std::wstring& folder, const std::wstring& fileName)
{
    const std::wstring path = folder + L"\\" + fileName;
    return CopyFileW(ProbePath().c_str(), path.c_str(), TRUE) ? path : std::wstring();
}

NamedEvent::NamedEvent()
    : name_(UniqueText(L"IsProbeEvent")), event_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str()))
{
}

NamedEvent::~NamedEvent()
{
    Set();
}

void NamedEvent::Set() const
{
    SetEvent(event_.get());
}

HandedEvent::HandedEvent()
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    event_ = KernelHandle(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
}

std::wstring HandedEvent::value() const
{
    return std::to_wstring(reinterpret_cast<uintptr_t>(event_.get()));
}

bool HandedEvent::WaitUntilSet(DWORD milliseconds) const
{
    return WaitForSingleObject(event_.get(), milliseconds) == WAIT_OBJECT_0;
}

ProbeReport WaitForReport(const std::wstring& file, DWORD milliseconds)
{
    const Stopwatch watch;
    while (!FileExists(file)) {
        if (watch.Milliseconds() > milliseconds) {
            return {};
        }
        Sleep(20);
    }
    return ParseReportLines(ReadFileBytes(file));
}

std::string Value(const ProbeReport& report, const std::string& key)
{
    const auto found = report.find(key);
    return found != report.end() ? found->second : std::string();
}

std::string Describe(const ProbeReport& report)
{
    if (report.empty()) {
        return "no report";
    }
    std::string text;
    for (const auto& [key, value] : report) {
        text += key + "=" + value.substr(0, 300) + "; ";
    }
    return text;
}

StartedProbe::StartedProbe(const std::wstring& program, const std::wstring& steps)
{
    std::wstring line = Quoted(program) + L" " + steps;
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    if (CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &information)) {
        CloseHandle(information.hThread);
        process_ = KernelHandle(information.hProcess);
    } else {
        startError_ = GetLastError();
    }
}

StartedProbe::~StartedProbe()
{
    if (process_ && !EndsWithin(0)) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool StartedProbe::EndsWithin(DWORD milliseconds) const
{
    return WaitForSingleObject(process_.get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD StartedProbe::ExitCode() const
{
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}
