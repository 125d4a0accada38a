// Error texts of the libraries eqhost uses, turned into the end of one of its own
// sentences: "Error : " and full stops dropped, known texts said plainly, the first
// letter small unless it starts a name in capitals ("WAV").
#ifndef EQHOST_LIBRARY_TEXT_H
#define EQHOST_LIBRARY_TEXT_H

#include <string>

// A libsndfile text (sf_strerror): "Error in WAV file. No 'data' chunk marker." becomes
// "damaged WAV file: no 'data' chunk marker".
std::string SndfileSentence(std::string text);

#endif
