/*
 * Makes and removes the tests' scratch folders and wraps small file operations. A failed write
 * fails the running test, whereas the reading helpers report failure through their result.
 * FileText and FileBytesOrNone both build on ReadFileBytes, and only the latter tells a missing
 * file from an empty one.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "eqtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    char* made = mkdtemp(pattern.data());
    if (!made)
        ADD_FAILURE() << "cannot create a temporary folder";
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken the owner's rights to the folder away, and without them its entries
    // could not be removed. The error code overloads keep both calls from throwing file system
    // errors out of the destructor.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Replaces what bytes held; when the file cannot be opened, bytes stays as it was.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string FileText(const std::string& path) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<unsigned char> FileBytesOrNone(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, bytes))
        bytes = {'n', 'o', 'n', 'e'};
    return bytes;
}

std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    // readlink writes no ending null, so the string is built from the returned length.
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? "" : std::string(target, static_cast<size_t>(length));
}

bool FileExists(const std::string& path) {
    return fs::exists(path);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ignored;
    // The order of the entries is unspecified, so sort the names before comparing them; a missing
    // folder gives an empty list.
    for (const auto& entry : fs::directory_iterator(path, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}
