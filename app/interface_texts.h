#pragma once

#include <cstdint>
#include <string>

#include "app/shared_state.h"

namespace brindle {

// The two fixed tables of interface texts; the Russian one is held in Windows-1251.
const TextTable& EnglishTexts();
const TextTable& RussianTexts();

// 0 selects English, any other value Russian.
void SelectTexts(std::int32_t language);

// Entry n of CurrentTexts. Before any table is selected the English one answers, so
// that no caller can ever follow a null table.
const std::string& Text(int n);

}  // namespace brindle
