// SPDX-License-Identifier: MIT
// The rows of environment.h: a registry string, and the environment keys
// with the notice that every top-level window gets.
#include "rows.h"

#include <wchar.h>

#include <atomic>
#include <optional>
#include <string>

#include <InstallSupport/environment.h>

#include "notice_window.h"
#include "processes.h"
#include "registry.h"

namespace fault_rows {
namespace {

// The registry, read back with the raw calls.
std::optional<std::wstring> RegistryValue(HKEY root, const wchar_t* path, const std::wstring& name)
{
    wchar_t data[512];
    DWORD size = sizeof data;
    if (RegGetValueW(root, path, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, data, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

void PlantValue(HKEY root, const wchar_t* path, const std::wstring& name)
{
    RegSetKeyValueW(root, path, name.c_str(), REG_SZ, L"C:\\R\\KZM", 9 * sizeof(wchar_t));
}

void DeleteValue(HKEY root, const wchar_t* path, const std::wstring& name)
{
    RegDeleteKeyValueW(root, path, name.c_str());
}

// The environment notices that a window of the run's own gets. The count
// is atomic and the listener allocates nothing: the heaps are counted
// meanwhile.
class EnvironmentNotices {
public:
    HWND window() const { return window_.window(); }
    int Take() { return notices_.exchange(0); }

private:
    std::atomic<int> notices_{0};
    NoticeWindow window_{[this](WPARAM, const wchar_t* text) {
        if (text != nullptr && wcscmp(text, L"Environment") == 0) {
            ++notices_;
        }
    }};
};

// Made by the first case of the broadcast row, ended with its table.
std::optional<EnvironmentNotices> noticeWindow;

void ListenForNotices(const Places&)
{
    if (!noticeWindow) {
        noticeWindow.emplace();
    }
    noticeWindow->Take();
}

// Apart from the environment keys.
const Row kEnvironmentRows[] = {
    {"ReadRegistryString",
     [](const Places& at) { PlantValue(HKEY_CURRENT_USER, at.userKey.c_str(), L"path"); },
     [](const Places& at, Outcome& got) {
         Keep(got.text, kUntouched);
         ReadRegistryString(HKEY_CURRENT_USER, at.userKey.c_str(), got.text, L"path");
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         // A key that cannot be opened leaves the destination alone; a value
         // that cannot be read gives the empty string.
         const wchar_t* expected = L"C:\\R\\KZM";
         if (Failed(run, "RegOpenKeyW")) {
             expected = kUntouched;
         } else if (Failed(run, "RegQueryValueExW")) {
             expected = L"";
         }
         Findings findings;
         findings.Require(wcscmp(got.text, expected) == 0,
                          Shown(got.text) + ", not " + Shown(expected));
         return findings.text();
     }},
};

const Row kEnvironmentKeyRows[] = {
    // The environment keys: a value is there whole or not at all, and a
    // write the registry refused does nothing else.
    {"SetPersistentEnvironmentVariable, user, REG_SZ",
     [](const Places& at) {
         DeleteValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         SetEnvironmentVariableW(at.variable.c_str(), nullptr);
     },
     [](const Places& at, Outcome& got) {
         got.result = SetPersistentEnvironmentVariable(at.variable.c_str(), L"C:\\R\\KZM", REG_SZ,
                                                       kUserEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const auto stored = RegistryValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         const auto running = ProcessVariable(at.variable.c_str());
         const bool notOpened = Failed(run, "RegOpenKeyExW");
         const bool refused = Failed(run, "RegSetValueExW");
         findings.Require(got.result == (notOpened ? kGeneralFailure : 0),
                          "the result " + std::to_string(got.result));
         findings.Require(!stored || *stored == L"C:\\R\\KZM", "a value that is not whole");
         findings.Require(stored.has_value() == !(notOpened || refused),
                          "the value where it should not be, or none");
         findings.Require(running.has_value() ==
                              !(notOpened || refused || Failed(run, "SetEnvironmentVariableW")),
                          "the process's variable where it should not be, or none");
         return findings.text();
     }},
    {"SetPersistentEnvironmentVariable, machine, REG_EXPAND_SZ",
     [](const Places& at) { DeleteValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable); },
     [](const Places& at, Outcome& got) {
         got.result = SetPersistentEnvironmentVariable(at.variable.c_str(), L"%SystemRoot%\\KZM",
                                                       REG_EXPAND_SZ, kMachineEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const auto stored = RegistryValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable);
         const bool notOpened = Failed(run, "RegOpenKeyExW");
         findings.Require(got.result == (notOpened ? kGeneralFailure : 0),
                          "the result " + std::to_string(got.result));
         findings.Require(!stored || *stored == L"%SystemRoot%\\KZM", "a value that is not whole");
         findings.Require(stored.has_value() == !(notOpened || Failed(run, "RegSetValueExW")),
                          "the value where it should not be, or none");
         return findings.text();
     }},
    {"DeletePersistentEnvironmentVariable, user",
     [](const Places& at) {
         PlantValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         SetEnvironmentVariableW(at.variable.c_str(), L"C:\\R\\KZM");
     },
     [](const Places& at, Outcome& got) {
         got.result = DeletePersistentEnvironmentVariable(at.variable.c_str(), kUserEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool stays =
             RegistryValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable).has_value();
         const bool runs = ProcessVariable(at.variable.c_str()).has_value();
         const bool notOpened = Failed(run, "RegOpenKeyExW");
         const bool kept = notOpened || Failed(run, "RegDeleteValueW");
         findings.Require(got.result == (notOpened ? kGeneralFailure : 0),
                          "the result " + std::to_string(got.result));
         findings.Require(stays == kept, stays ? "the value stayed" : "the value went");
         findings.Require(runs == (kept || Failed(run, "SetEnvironmentVariableW")),
                          runs ? "the process's variable stayed" : "the process's variable went");
         return findings.text();
     }},
    // In the machine scope both keys are opened, the machine's first, and
    // the user's value goes first.
    {"DeletePersistentEnvironmentVariable, machine, both keys holding it",
     [](const Places& at) {
         PlantValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         PlantValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable);
     },
     [](const Places& at, Outcome& got) {
         got.result = DeletePersistentEnvironmentVariable(at.variable.c_str(), kMachineEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool userStays =
             RegistryValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable).has_value();
         const bool machineStays =
             RegistryValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable).has_value();
         findings.Require(got.result == 0 || (got.result == kGeneralFailure &&
                                              Failed(run, "RegOpenKeyExW") && machineStays),
                          "the result " + std::to_string(got.result));
         findings.Require(!userStays || Failed(run, "RegOpenKeyExW") ||
                              Failed(run, "RegDeleteValueW"),
                          "the user's value stayed");
         findings.Require(!machineStays || Failed(run, "RegOpenKeyExW") ||
                              Failed(run, "RegDeleteValueW"),
                          "the machine's value stayed");
         return findings.text();
     }},
    // A top-level window of this run's own gets the notice once, unless the
    // broadcast was refused, and still answers afterwards.
    {"BroadcastEnvironmentChange", ListenForNotices,
     [](const Places&, Outcome&) { BroadcastEnvironmentChange(); },
     [](const Places&, const Outcome&, const FaultRun& run) {
         Findings findings;
         DWORD_PTR answer = 0;
         findings.Require(SendMessageTimeoutW(noticeWindow->window(), WM_NULL, 0, 0,
                                              SMTO_ABORTIFHUNG, 5000, &answer) != 0,
                          "the window no longer answers");
         const int notices = noticeWindow->Take();
         const int expected = Failed(run, "SendMessageTimeoutW") ? 0 : 1;
         findings.Require(notices == expected,
                          std::to_string(notices) + " notices, not " + std::to_string(expected));
         return findings.text();
     }},
};

}  // namespace

Rows EnvironmentRows()
{
    return TableOf(kEnvironmentRows);
}

Rows EnvironmentKeyRows()
{
    return TableOf(kEnvironmentKeyRows);
}

void CloseNoticeWindow()
{
    noticeWindow.reset();
}

void RemoveRunVariable(const Places& at)
{
    DeleteValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
    DeleteValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable);
}

}  // namespace fault_rows
