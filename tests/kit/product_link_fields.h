// SPDX-License-Identifier: MIT
// The two links that CreateMenuShortcuts makes, field by field.
#pragma once

#include <string>
#include <vector>

#include "links.h"

// A product link: its name before the revision, and every common field that
// both link readers give back for it (readOk true).
struct ProductLink {
    std::wstring name;
    LinkFields fields;
};

// The product's link and its examples' link, of a release rooted at `root`.
std::vector<ProductLink> ProductLinks(const std::wstring& root);
