/*
 * Reads class, title and extra in order through one shared reader and returns the first field's
 * failure, leaving the later fields unassigned.
 */
#include "WindowTexts.h"

HRESULT readWindowTexts(const wchar_t* conditionParam, WindowTexts& texts) {
    Context fields;
    fields.line = conditionParam;
    for (std::wstring* field : {&texts.className, &texts.title, &texts.extra}) {
        const HRESULT result = fields.getNextToken(*field);
        if (FAILED(result)) {
            return result;
        }
    }
    return S_OK;
}
