// Scratch folders and small file helpers shared by the test suites.
#ifndef TEST_TEMP_DIR_H
#define TEST_TEMP_DIR_H

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// The file's bytes; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& bytes);
// The file's bytes as text, or "" when it cannot be read.
std::string FileText(const std::string& path);
// The file's bytes, or the four bytes "none" when it cannot be read (for comparisons).
std::vector<unsigned char> FileBytesOrNone(const std::string& path);
// Where the symbolic link points, or "" when it is none.
std::string LinkTarget(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);

#endif
