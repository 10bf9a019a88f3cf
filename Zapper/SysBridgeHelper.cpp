/*
 * Loads SysBridge.dll and stores each export listed in SYSBRIDGE_EXPORTS in its same-named member;
 * unload nulls every pointer before freeing the module.
 */
#include "SysBridgeHelper.h"

template <typename Function>
void SysBridgeHelper::resolve(Function& entry, const char* name) {
    // An entry already found is kept; an export the module lacks stays null, and load still
    // returns 1.
    if (!entry) {
        entry = reinterpret_cast<Function>(
            reinterpret_cast<void*>(::GetProcAddress(library_.get(), name)));
    }
}

int SysBridgeHelper::load() {
    if (!library_) {
        library_.reset(::LoadLibraryW(L"SysBridge.dll"));
        if (!library_) {
            return 0;
        }
    }
#define SYSBRIDGE_RESOLVE(name, result, parameters) resolve(name, #name);
    SYSBRIDGE_EXPORTS(SYSBRIDGE_RESOLVE)
#undef SYSBRIDGE_RESOLVE
    return 1;
}

void SysBridgeHelper::unload() {
#define SYSBRIDGE_FORGET(name, result, parameters) name = nullptr;
    SYSBRIDGE_EXPORTS(SYSBRIDGE_FORGET)
#undef SYSBRIDGE_FORGET
    library_.reset();
}
