// Add-on images over the dynamic loader. Each load_add_on gets a new id and an image
// of its own, with its own static data, as the platform's loader gives: the dynamic
// loader hands out one object per file, so a file already loaded is loaded again from
// a private copy (an unnamed memory file, open while the copy is loaded). The table
// knows an image from the moment before its start-up code runs until its shut-down
// code has finished, so that code can look up its own symbols.

#include "kernel/ImageTable.h"

#include <image.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Image {
    std::string path;       // as given to the dynamic loader: the canonical path, or the copy's
    std::string file;       // the canonical path of the file loaded
    void* handle = nullptr; // null while the start-up code runs
    int copy = -1;          // the private copy's descriptor, -1: the file itself
};

std::mutex gLock;
std::map<image_id, Image>& Images() {
    static auto* images = new std::map<image_id, Image>; // lives until the process ends
    return *images;
}
image_id gNextId = 1;
thread_local std::string tLastError;

bool LookUp(image_id id, Image& out) {
    std::lock_guard guard(gLock);
    auto it = Images().find(id);
    if (it == Images().end())
        return false;
    out = it->second;
    return true;
}

bool TypeMatches(void* symbol, int32 symbolType) {
    if (symbolType == B_SYMBOL_TYPE_ANY)
        return true;
    Dl_info info;
    void* entry = nullptr;
    if (!dladdr1(symbol, &info, &entry, RTLD_DL_SYMENT) || !entry)
        return true; // nothing to check against: accept, as the loader found it
    int type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info);
    if (symbolType == B_SYMBOL_TYPE_TEXT)
        return type == STT_FUNC || type == STT_GNU_IFUNC;
    if (symbolType == B_SYMBOL_TYPE_DATA)
        return type == STT_OBJECT || type == STT_TLS || type == STT_COMMON;
    return false;
}

// A private copy of the file, as /proc/self/fd/N: the dynamic loader knows an object
// by its name and its file's identity, both new here. -1 when none can be made.
int CopyOf(const char* file, std::string& name) {
    int in = open(file, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    int out = memfd_create("add-on image", MFD_CLOEXEC);
    struct stat st;
    bool copied = out >= 0 && fstat(in, &st) == 0;
    for (off_t left = copied ? st.st_size : 0; copied && left > 0;) {
        ssize_t sent = sendfile(out, in, nullptr, static_cast<size_t>(left));
        copied = sent > 0;
        left -= sent;
    }
    close(in);
    if (!copied) {
        if (out >= 0)
            close(out);
        return -1;
    }
    name = "/proc/self/fd/" + std::to_string(out);
    return out;
}

} // namespace

image_id load_add_on(const char* path) {
    tLastError.clear();
    if (!path || !*path) {
        tLastError = "no path given";
        return B_BAD_VALUE;
    }
    char canonical[PATH_MAX];
    struct stat st;
    if (stat(path, &st) != 0 || !realpath(path, canonical)) {
        tLastError = std::string(path) + ": no such file";
        return B_ENTRY_NOT_FOUND;
    }
    if (!S_ISREG(st.st_mode)) {
        tLastError = std::string(path) + ": not a regular file";
        return B_NOT_AN_EXECUTABLE;
    }

    image_id id;
    Image image{canonical, canonical, nullptr, -1};
    {
        std::lock_guard guard(gLock);
        bool loaded = false;
        for (const auto& [other, entry] : Images())
            loaded = loaded || entry.file == image.file;
        if (loaded) {
            image.copy = CopyOf(canonical, image.path);
            if (image.copy < 0) {
                tLastError = std::string(path) + ": cannot make a copy to load it again";
                return B_NO_MEMORY;
            }
        }
        id = gNextId++;
        Images()[id] = image;
    }

    // The table's lock is not held here: the image's start-up code calls back in.
    void* handle = dlopen(image.path.c_str(), RTLD_NOW | RTLD_LOCAL);

    std::lock_guard guard(gLock);
    if (!handle) {
        const char* why = dlerror();
        tLastError = why ? why : "the dynamic loader refused the image";
        Images().erase(id);
        if (image.copy >= 0)
            close(image.copy);
        bool missingLibrary =
            tLastError.find("cannot open shared object file") != std::string::npos &&
            tLastError.find(canonical) == std::string::npos;
        return missingLibrary ? B_MISSING_LIBRARY : B_NOT_AN_EXECUTABLE;
    }
    Images()[id].handle = handle;
    return id;
}

status_t unload_add_on(image_id image) {
    void* handle;
    int copy;
    {
        std::lock_guard guard(gLock);
        auto it = Images().find(image);
        if (it == Images().end() || !it->second.handle)
            return B_BAD_IMAGE_ID;
        handle = it->second.handle;
        copy = it->second.copy;
    }
    // The image's shut-down code runs inside dlclose and may still look itself up.
    int failed = dlclose(handle);
    {
        std::lock_guard guard(gLock);
        Images().erase(image);
    }
    // Its name stays taken as long as the copy is loaded: closed only now.
    if (copy >= 0)
        close(copy);
    return failed ? B_ERROR : B_OK;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location) {
    if (!name || !location)
        return B_BAD_VALUE;
    Image entry;
    if (!LookUp(image, entry))
        return B_BAD_IMAGE_ID;

    // While the start-up code runs the image has no handle yet; the loader hands out
    // a temporary one for the object it is loading.
    void* handle = entry.handle;
    bool temporary = false;
    if (!handle) {
        handle = dlopen(entry.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!handle)
            return B_BAD_IMAGE_ID;
        temporary = true;
    }
    dlerror();
    void* symbol = dlsym(handle, name);
    if (temporary)
        dlclose(handle);
    if (!symbol || !TypeMatches(symbol, symbolType))
        return B_ENTRY_NOT_FOUND;

    // dlsym also searches the image's dependencies; only the image's own symbols count.
    Dl_info info;
    if (!dladdr(symbol, &info) || !info.dli_fname || entry.path != info.dli_fname)
        return B_ENTRY_NOT_FOUND;
    *location = symbol;
    return B_OK;
}

image_id find_image_by_address(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return B_BAD_IMAGE_ID;
    std::lock_guard guard(gLock);
    for (const auto& [id, image] : Images())
        if (image.path == info.dli_fname)
            return id;
    return B_BAD_IMAGE_ID;
}

const char* last_load_error() {
    return tLastError.c_str();
}
