// SPDX-License-Identifier: MIT
#include "boxes.h"

namespace {

// The text field of a message box, on Windows and on Wine.
constexpr int kBoxTextId = 0xFFFF;
constexpr DWORD kPollMilliseconds = 10;

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The buffer had room for the terminating null; the string is cut to the characters really
    // copied.
    text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found)
{
    if (ClassOf(window) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the enumeration, so the first dialog found is kept.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectButton(HWND child, LPARAM seen)
{
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) {
        auto* box = reinterpret_cast<SeenBox*>(seen);
        box->buttons.push_back(GetDlgCtrlID(child));
        box->labels.push_back(WindowText(child));
    }
    return TRUE;
}

LRESULT CALLBACK RefuseCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        // A nonzero answer to HCBT_CREATEWND makes the system abandon the window, and its creator
        // gets a null handle.
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The thread may run before the constructor returns, so the members that Watch reads must be
// declared ahead of thread_.
BoxWatcher::BoxWatcher(DWORD shower, DWORD limitMilliseconds)
    : shower_(shower), limit_(limitMilliseconds),
      thread_(CreateThread(nullptr, 0, Watch, this, 0, nullptr))
{
}

BoxWatcher::~BoxWatcher()
{
    Finish();
}

SeenBox BoxWatcher::Finish()
{
    // Waiting first lets seen_ be read without a lock. A later call, such as the destructor's,
    // finds no thread and skips the wait.
    if (thread_) {
        WaitForSingleObject(thread_.get(), INFINITE);
        thread_.Reset();
    }
    return seen_;
}

DWORD WINAPI BoxWatcher::Watch(void* self)
{
    auto* watcher = static_cast<BoxWatcher*>(self);
    const DWORD started = GetTickCount();
    HWND box = nullptr;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    while (!watcher->stopped_ && GetTickCount() - started < watcher->limit_) {
        box = nullptr;
        EnumThreadWindows(watcher->shower_, FindDialog, reinterpret_cast<LPARAM>(&box));
        if (box != nullptr && IsWindowVisible(box)) {
            break;
        }
        // A dialog that is still hidden is forgotten, so running out of time leaves null here and
        // found unset.
        box = nullptr;
        Sleep(kPollMilliseconds);
    }
    if (box == nullptr) {
        return 0;
    }
    SeenBox& seen = watcher->seen_;
    seen.found = true;
    seen.windowClass = ClassOf(box);
    seen.caption = WindowText(box);
    seen.text = WindowText(GetDlgItem(box, kBoxTextId));
    seen.topMost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&seen));
    // The button's own notification, as a click sends it: the box ends with
    // that button's id.
    const int pressed = seen.buttons.empty() ? IDOK : seen.buttons.front();
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(pressed, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, pressed)));
    return 0;
}

WindowsRefused::WindowsRefused()
    : hook_(SetWindowsHookExW(WH_CBT, RefuseCreation, nullptr, GetCurrentThreadId()))
{
}

WindowsRefused::~WindowsRefused()
{
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
    }
}
