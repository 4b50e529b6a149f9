// SPDX-License-Identifier: MIT
// The results in the COM style that the library's operations return, as the
// int of their interface.
#pragma once

#include <windows.h>

namespace installsupport::internal {

constexpr int kGeneralFailure = E_FAIL;         // 0x80004005
constexpr int kInvalidArgument = E_INVALIDARG;  // 0x80070057

// A failure code of a shell or COM call, passed on as an operation's result.
constexpr int AsResult(HRESULT result)
{
    return static_cast<int>(result);
}

}  // namespace installsupport::internal
