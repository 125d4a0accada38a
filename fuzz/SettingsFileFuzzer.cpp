// The settings file as Preferences finds it: any contents of any length, missing, a
// folder or a FIFO in its place, or a folder path too long for the path buffer. Each input is
// loaded, changed with SetGain and saved; the saved file must hold exactly the ten
// gains, and nothing else may be left in the folder.
//
// Input: flags, folder length, file length (2 bytes), file contents, then (band, gain)
// pairs for SetGain.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "Preferences.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

const char* const kFuzzTarget = "settings_file";

namespace {

const char* kFile = "DSPPlugin_Equalizer.preferences";
constexpr size_t kLongestFolder = 223; // 255 characters of path minus "/" and the name

enum Flags : uint8_t {
    kFileExists = 1,    // a settings file with the input's contents is there
    kLongFolder = 2,    // the folder is a subfolder whose name length comes from the input
    kSecondInit = 4,    // Init is called again with the same folder before saving
    kFolderInPlace = 8, // a folder stands where the settings file would be
    kFifoInPlace = 16,  // a FIFO stands there, which must not block the load
};

// The scratch folder of this process, removed when it exits.
const std::string& BaseFolder() {
    static const std::string* base = [] {
        const char* tmp = getenv("TMPDIR");
        auto* pattern = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/eqfuzz-XXXXXX");
        Check(mkdtemp(pattern->data()) != nullptr, "cannot create a scratch folder");
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(BaseFolder(), ignored);
        });
        return pattern;
    }();
    return *base;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    Check(file != nullptr, "cannot write the settings file");
    Check(fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "short write");
    Check(fclose(file) == 0, "cannot close the settings file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint8_t flags = in.U8();
    uint8_t nameLength = in.U8();
    std::vector<uint8_t> contents(in.U16());
    contents.resize(in.Bytes(contents.data(), contents.size()));

    // Short folders are all the same one; long ones are named by their length, so
    // that the path passes the 255 characters of the path buffer or stays within it.
    std::string folder = BaseFolder() + "/short";
    if (flags & kLongFolder) {
        folder = BaseFolder() + "/long";
        mkdir(folder.c_str(), 0700);
        folder += "/" + std::string(nameLength ? nameLength : 1, 'd');
    }
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/" + kFile;
    bool fits = folder.size() <= kLongestFolder;

    // A clean folder: only what this input asks for.
    for (const auto& name : Entries(folder)) {
        std::string entry = folder + "/" + name;
        Check(unlink(entry.c_str()) == 0 || rmdir(entry.c_str()) == 0, "cannot clean the folder");
    }
    bool inPlace = flags & kFolderInPlace;
    bool fifo = !inPlace && (flags & kFifoInPlace);
    if (inPlace)
        Check(mkdir(path.c_str(), 0700) == 0, "cannot make the folder in place");
    else if (fifo)
        Check(mkfifo(path.c_str(), 0600) == 0, "cannot make the FIFO");
    else if (flags & kFileExists)
        WriteAll(path, contents);

    int8 expected[kBandCount] = {};
    if (fits && !inPlace && !fifo && (flags & kFileExists))
        for (size_t i = 0; i < kBandCount && i < contents.size(); i++)
            expected[i] = static_cast<int8>(contents[i]);

    bool changed = false;
    {
        Preferences prefs;
        std::string folderArgument = folder; // the store must not depend on this string
        prefs.Init(folderArgument.c_str());
        folderArgument.assign(folderArgument.size(), 'x');
        for (int i = 0; i < kBandCount; i++)
            Check(prefs.gains[i].load() == expected[i], "a loaded gain differs from the file");
        Check(!prefs.PrefsChanged(), "loading raised the change flag");

        while (in.Left() >= 2) {
            uint8_t band = in.U8();
            int8 gain = static_cast<int8>(in.U8());
            prefs.SetGain(band, gain);
            if (band < kBandCount) {
                expected[band] = gain;
                changed = true;
            }
        }
        if (flags & kSecondInit) {
            std::string again = folder;
            prefs.Init(again.c_str()); // the same folder: the gains in memory are kept
        }
        for (int i = 0; i < kBandCount; i++)
            Check(prefs.gains[i].load() == expected[i], "a gain differs from what was set");
        Check(prefs.PrefsChanged() == changed, "the change flag is wrong");
        Check(!prefs.PrefsChanged(), "the change flag stayed up");
        if (changed)
            prefs.SetGain(0, expected[0]); // leave a change pending over the save
    }

    struct stat st;
    bool exists = lstat(path.c_str(), &st) == 0;
    std::vector<uint8_t> saved;
    if (exists && S_ISREG(st.st_mode))
        ReadAll(path, saved);
    if (fifo && !fits) {
        Check(exists && S_ISFIFO(st.st_mode), "the FIFO is gone");
        Check(Entries(folder).size() == 1, "a temporary file was left");
    } else if (inPlace) {
        Check(exists && S_ISDIR(st.st_mode), "the folder in place is gone");
        Check(Entries(folder).size() == 1, "a temporary file was left");
    } else if (fits) {
        Check(exists && S_ISREG(st.st_mode), "the save wrote no file");
        Check(saved.size() == kBandCount, "the saved file is not ten bytes");
        for (int i = 0; i < kBandCount; i++)
            Check(static_cast<int8>(saved[i]) == expected[i], "a saved byte differs from its gain");
        Check(Entries(folder).size() == 1, "a temporary file was left");
    } else {
        // The path does not fit: nothing is read or written.
        Check(exists == bool(flags & kFileExists), "the file appeared or vanished");
        if (exists)
            Check(saved == contents, "the file changed");
        Check(Entries(folder).size() == (exists ? 1u : 0u), "a temporary file was left");
    }
    return 0;
}
