/*
 * Rewrites libsndfile's error texts so that they can end a sentence. SndfileReason fetches the
 * text for a handle and passes it to SndfileSentence, which trims it, looks it up among known
 * texts and otherwise reshapes it, with SmallStart lowering the first letter of each clause.
 */
#include "LibraryText.h"

#include <cctype>
#include <utility>

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
    // Searching backwards from position 0 can match only there, so the rest of the text is not
    // scanned.
    return text.rfind(start, 0) == 0;
}

// The first letter small, unless the first word is a name in capitals.
std::string SmallStart(std::string text) {
    size_t end = text.find_first_of(" ,:;.");
    std::string word = text.substr(0, end);
    // A single letter does not count as a name, so "A" is lowered; digits pass, so "RF64" stays.
    bool capitals = word.size() > 1;
    for (char c : word)
        capitals &= !std::islower(static_cast<unsigned char>(c));
    if (!text.empty() && !capitals)
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string SndfileSentence(std::string text) {
    // This comes first because the lookup below needs an exact match, and its keys have no full
    // stop.
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (const char* prefix : {"Error : ", "Error: ", "System error : "})
        if (StartsWith(text, prefix))
            text.erase(0, std::string(prefix).size());
    static const std::pair<const char*, const char*> kPlain[] = {
        {"Format not recognised", "libsndfile does not recognise its format"},
        {"Supported file format but file is malformed", "the file is damaged"},
        {"Supported file format but unsupported encoding", "libsndfile cannot decode its encoding"},
        {"File contains data in an unimplemented format",
         "libsndfile cannot decode its data format"},
        {"File contains data in an unknown format", "libsndfile does not know its data format"},
        {"File does not exist or is not a regular file (possibly a pipe?)",
         "it does not exist or is not a regular file"},
        {"File exists but no data could be read", "no audio could be read from it"},
        {"System error", "the system reported an error"},
    };
    for (const auto& [library, plain] : kPlain)
        if (text == library)
            return plain;
    // "Error in WAV file. No 'data' chunk marker", "Error in PAF file, no marker"
    if (StartsWith(text, "Error in ")) {
        size_t file = text.find(" file");
        if (file != std::string::npos) {
            // In "Error in WAV file. No 'data' chunk marker", " file" is at 12, so the name is the
            // 3 characters from 9 and rest starts at the full stop, which is skipped with the
            // space.
            std::string rest = text.substr(file + 5);
            size_t start = rest.find_first_not_of(".,: ");
            text = "damaged " + text.substr(9, file - 9) + " file" +
                   (start == std::string::npos ? "" : ": " + SmallStart(rest.substr(start)));
        }
    }
    // Sentences after the first become clauses of one.
    for (size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at)) {
        // "A. B. C" becomes "A; b. C", then "A; b; c", the search going on from the replaced stop.
        std::string rest = SmallStart(text.substr(at + 2));
        text = text.substr(0, at) + "; " + rest;
    }
    return SmallStart(text);
}

std::string SndfileReason(SNDFILE* file) {
    int code = sf_error(file);
    if (code < 0)
        return "the codec failed (error " + std::to_string(code) + ")";
    return SndfileSentence(sf_strerror(file));
}

std::mutex& SndfileOpenLock() {
    // Being local to the function, the mutex is made on first use, even when threads race to it.
    static std::mutex lock;
    return lock;
}
