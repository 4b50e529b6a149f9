// The arguments of the information box, composed in one place so that what
// reaches MessageBoxW can be read before the call: a box's window does not
// always show the style it was asked for (Wine marks a box top-most only for
// MB_SYSTEMMODAL).
#pragma once

#include <windows.h>

namespace installsupport::internal {

constexpr wchar_t kInformationCaption[] = L"INFORMATION";
// Top-most and brought to the foreground, since an installer's window may
// cover it; the single OK button is MB_OK (0).
constexpr UINT kInformationStyle = MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OK;
static_assert(kInformationStyle == 0x50040, "the information box's style");

struct MessageBoxCall {
    HWND owner;
    const wchar_t* text;
    const wchar_t* caption;
    UINT style;
};

// No owner: the library knows no window of its caller's.
constexpr MessageBoxCall InformationBoxCall(const wchar_t* text)
{
    return MessageBoxCall{nullptr, text, kInformationCaption, kInformationStyle};
}

}  // namespace installsupport::internal
