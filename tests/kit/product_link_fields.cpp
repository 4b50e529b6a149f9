// SPDX-License-Identifier: MIT
#include "product_link_fields.h"

#include <windows.h>

#include <utility>

namespace {

LinkFields WholeLink(std::wstring target, std::wstring arguments, std::wstring description,
                     std::wstring iconLocation)
{
    LinkFields fields;
    fields.target = std::move(target);
    fields.arguments = std::move(arguments);
    fields.workingDirectory = L"%HOMEDRIVE%%HOMEPATH%";
    fields.description = std::move(description);
    fields.iconLocation = std::move(iconLocation);
    fields.iconIndex = 0;
    fields.showCommand = SW_SHOWNORMAL;
    fields.readOk = true;
    return fields;
}

}  // namespace

std::vector<ProductLink> ProductLinks(const std::wstring& root)
{
    // The examples' folder goes unquoted, blanks and all.
    return {{L"KZM", WholeLink(root + L"\\KZM\\KZM.exe", L"", L"Start QUORL KZM",
                               root + L"\\KZM\\share\\images\\kzm.ico")},
            {L"KZM Examples", WholeLink(L"C:\\Windows\\explorer.exe", root + L"\\KZM\\examples",
                                        L"Open KZM Examples Folder", L"")}};
}
