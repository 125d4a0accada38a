// Error texts of the libraries eqhost uses, turned into the end of one of its own
// sentences: "Error : " and full stops dropped, known texts said plainly, the first
// letter small unless it starts a name in capitals ("WAV").
#ifndef EQHOST_LIBRARY_TEXT_H
#define EQHOST_LIBRARY_TEXT_H

#include <sndfile.h>

#include <mutex>
#include <string>

// A libsndfile text (sf_strerror): "Error in WAV file. No 'data' chunk marker." becomes
// "damaged WAV file: no 'data' chunk marker". The one form of libsndfile's texts for
// every message, on reading a file and on finding that a format cannot be written.
std::string SndfileSentence(std::string text);

// libsndfile's message about file (or its last failure to open one, for null) as the
// end of a sentence. Its codecs may leave an error number of their own, such as -1,
// which libsndfile has no text for and prints a line about on standard output: that
// one is told here.
std::string SndfileReason(SNDFILE* file);

// Held around every sf_open and the reading of its failure: libsndfile keeps a failed
// open's error in one place for the process, which another open clears.
std::mutex& SndfileOpenLock();

#endif
