// SPDX-License-Identifier: MIT
// Message boxes on a real display: a watcher that finds the box a thread
// shows, reads it and presses its button, and a scope in which a thread can
// create no window, so that a box it asks for cannot be shown.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "handles.h"

struct SeenBox {
    bool found = false;
    std::wstring windowClass;
    std::wstring caption;
    std::wstring text;                 // the box's text field
    std::vector<int> buttons;          // the ids of the visible buttons, in order
    std::vector<std::wstring> labels;  // their labels
    bool topMost = false;              // the window carries WS_EX_TOPMOST
};

// Watches, on a thread of its own, for the first top-level dialog window
// (class "#32770") that the thread `shower` shows; once the window is
// visible, reads it and presses its first visible button. Gives up after
// `limitMilliseconds` without such a window.
class BoxWatcher {
public:
    explicit BoxWatcher(DWORD shower, DWORD limitMilliseconds = 10000);
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher();

    // Waits for the watcher to end and gives what it saw.
    SeenBox Finish();
    // Ends the watch at once when no box has come yet: for a caller whose
    // call that would have shown one has returned without it.
    void StopWaiting() { stopped_ = true; }

private:
    static DWORD WINAPI Watch(void* self);

    DWORD shower_;
    DWORD limit_;
    SeenBox seen_;
    std::atomic<bool> stopped_{false};
    KernelHandle thread_;
};

// While it lives, every window that the calling thread tries to create is
// refused (a thread hook answers its creation with "no").
class WindowsRefused {
public:
    WindowsRefused();
    WindowsRefused(const WindowsRefused&) = delete;
    WindowsRefused& operator=(const WindowsRefused&) = delete;
    ~WindowsRefused();
    bool active() const { return hook_ != nullptr; }

private:
    HHOOK hook_;
};
