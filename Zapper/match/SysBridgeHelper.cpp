#include "SysBridgeHelper.h"

template <typename Function>
void SysBridgeHelper::resolve(Function& entry, const char* name) {
    if (!entry) {
        entry = reinterpret_cast<Function>(
            reinterpret_cast<void*>(::GetProcAddress(library_.get(), name)));
    }
}

int SysBridgeHelper::load() {
    if (!library_) {
        // By name, but only where the maker's library lives: beside Zapper or in the system
        // folder. Never the current folder or a PATH folder, which others may write to.
        library_.reset(
            ::LoadLibraryExW(L"SysBridge.dll", nullptr,
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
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
