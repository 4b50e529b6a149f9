// SPDX-License-Identifier: MIT
#include "notice_window.h"

#include <stdint.h>

#include <string>
#include <utility>

NoticeWindow::NoticeWindow(Listener listener)
    : listener_(std::move(listener)), ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      release_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    thread_ = std::thread([this] { Run(); });
    WaitForSingleObject(ready_.get(), INFINITE);
}

NoticeWindow::~NoticeWindow()
{
    Release();
    if (window_ != nullptr) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
}

void NoticeWindow::Flush() const
{
    SendMessageW(window_, kFlush, 0, 0);
}

void NoticeWindow::Hold()
{
    PostMessageW(window_, kHold, 0, 0);
    WaitForSingleObject(held_.get(), INFINITE);
}

void NoticeWindow::Release() const
{
    SetEvent(release_.get());
}

void NoticeWindow::Run()
{
    // A class of this object's own: several windows may live at once.
    const std::wstring className = L"IsNotice" + std::to_wstring(reinterpret_cast<uintptr_t>(this));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    if (RegisterClassW(&windowClass) != 0) {
        window_ = CreateWindowExW(0, className.c_str(), L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, windowClass.hInstance, this);
    }
    SetEvent(ready_.get());
    MSG message;
    while (window_ != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    UnregisterClassW(className.c_str(), windowClass.hInstance);
}

LRESULT CALLBACK NoticeWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SETTINGCHANGE:
        if (self->listener_) {
            self->listener_(wParam, reinterpret_cast<const wchar_t*>(lParam));
        }
        return 0;
    case kFlush:
        return 0;
    case kHold:
        SetEvent(self->held_.get());
        WaitForSingleObject(self->release_.get(), INFINITE);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
