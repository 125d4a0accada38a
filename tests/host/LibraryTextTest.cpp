// libsndfile's error texts as the ends of eqhost's sentences.

#include "LibraryText.h"

#include <gtest/gtest.h>

// Each row gives SndfileSentence a libsndfile text and the wording expected back. Some messages
// are replaced by a phrase of their own; others lose a prefix such as "Error :" or "System error
// :", the final full stop and a line break, and their first letter is lowered unless it begins a
// name such as RF64 or MPEG. The point inside 2.5 stays.
TEST(LibraryTextTest, SndfileTextsBecomeTheEndsOfSentences) {
    const struct {
        const char* library;
        const char* sentence;
    } cases[] = {
        {"Format not recognised.", "libsndfile does not recognise its format"},
        {"Error in WAV file. No 'data' chunk marker.", "damaged WAV file: no 'data' chunk marker"},
        {"Error in PAF file, no marker.", "damaged PAF file: no marker"},
        {"Error : Not an RF64 file.", "not an RF64 file"},
        {"Error : bad flac header.", "bad flac header"},
        {"Error : RF64 header too short.\n", "RF64 header too short"},
        // Why libsndfile cannot write a file.
        {"Error : flac does not support this sample rate.",
         "flac does not support this sample rate"},
        {"Error : MPEG-1/2/2.5 only supports sample rates of 8000, 11025, 12000, 16000, 22050, "
         "24000, 32000, 44100, and 48000.",
         "MPEG-1/2/2.5 only supports sample rates of 8000, 11025, 12000, 16000, 22050, 24000, "
         "32000, 44100, and 48000"},
        {"File contains data in an unimplemented format.",
         "libsndfile cannot decode its data format"},
        {"Bad endian-ness. Try default endian-ness", "bad endian-ness; try default endian-ness"},
        {"System error : No such file or directory.", "no such file or directory"},
        {"", ""},
    };
    // A failed row does not stop the loop; the library text printed with it tells which one.
    for (const auto& c : cases)
        EXPECT_EQ(SndfileSentence(c.library), c.sentence) << c.library;
}
