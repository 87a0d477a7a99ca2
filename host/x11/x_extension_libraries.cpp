/*
 * Loads two X extension libraries at run time and hands out tables of their functions, or null
 * when a library or one of the needed functions is missing. Each lookup happens once, on the first
 * get(), and its result is kept, failure included.
 */
#include "host/x11/xfixes_library.h"
#include "host/x11/xtest_library.h"

#include <dlfcn.h>

namespace quib {

namespace {

void* openXExtensionLibrary(const char* soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    // The null check matters: glibc's dlsym takes a null handle as a search through the libraries
    // already loaded.
    function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return function != nullptr;
}

} // namespace

const XTestLibrary* XTestLibrary::get()
{
    static const XTestLibrary* const library = []() -> const XTestLibrary* {
        static XTestLibrary functions;
        void* handle = openXExtensionLibrary("libXtst.so.6");
        const bool found = resolve(handle, "XTestQueryExtension", functions.queryExtension) &&
                           resolve(handle, "XTestFakeKeyEvent", functions.fakeKeyEvent) &&
                           resolve(handle, "XTestFakeButtonEvent", functions.fakeButtonEvent) &&
                           resolve(handle, "XTestFakeMotionEvent", functions.fakeMotionEvent);
        // The table is static, so the pointer outlives the lambda, and the library is never
        // closed, so its functions stay valid.
        return found ? &functions : nullptr;
    }();
    return library;
}

const XFixesLibrary* XFixesLibrary::get()
{
    static const XFixesLibrary* const library = []() -> const XFixesLibrary* {
        static XFixesLibrary functions;
        void* handle = openXExtensionLibrary("libXfixes.so.3");
        const bool found = resolve(handle, "XFixesQueryExtension", functions.queryExtension) &&
                           resolve(handle, "XFixesSelectSelectionInput", functions.selectSelectionInput);
        return found ? &functions : nullptr;
    }();
    return library;
}

} // namespace quib
