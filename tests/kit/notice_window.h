// SPDX-License-Identifier: MIT
// A hidden top-level window of the test's own, for what the platform
// broadcasts to every top-level window.
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

#include "handles.h"

// The window runs on a thread of its own with its own message loop, so that
// no broadcast waits on the thread that made it. Each WM_SETTINGCHANGE goes
// to the listener on that thread while the sender still waits; the window
// itself allocates nothing there, for tests that count the heaps meanwhile.
// It can also be held, answering nothing, like a hung program.
class NoticeWindow {
public:
    // The notice's wParam and the text its lParam points to (null for none).
    using Listener = std::function<void(WPARAM wParam, const wchar_t* text)>;

    explicit NoticeWindow(Listener listener = {});
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;
    ~NoticeWindow();

    bool created() const { return window_ != nullptr; }
    HWND window() const { return window_; }
    // Returns once every notice sent before the call has reached the listener.
    void Flush() const;
    // From now on the window answers nothing until Release or its end.
    void Hold();
    void Release() const;

private:
    static constexpr UINT kFlush = WM_APP;
    static constexpr UINT kHold = WM_APP + 1;

    void Run();
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Listener listener_;
    KernelHandle ready_;
    KernelHandle held_;
    KernelHandle release_;
    HWND window_ = nullptr;
    std::thread thread_;
};
