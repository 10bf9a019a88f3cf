// The text of a window condition (its record's ConditionParam), read with the table's field
// reader: the class text, the title text and a third field that no test uses. The condition
// reads it; the table checker shows it.
#pragma once

#include "Model.h"

#include <string>

struct WindowTexts {
    std::wstring className;
    std::wstring title;
    std::wstring extra;
};

// Reads the three fields in order; a field past the end of the text is empty. The reader's
// failure (kTokenUnclosed) when a quote is not closed, with the fields before it read.
[[nodiscard]] HRESULT readWindowTexts(const wchar_t* conditionParam, WindowTexts& texts);
