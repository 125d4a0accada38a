// Where eqhost keeps what lasts only for one run: files that stand in for an output
// until it can be written out, and private settings folders.
#ifndef EQHOST_SCRATCH_FILE_H
#define EQHOST_SCRATCH_FILE_H

#include <string>
#include <vector>

// The folders to try, in order: $TMPDIR when set, then /tmp and /var/tmp.
std::vector<std::string> ScratchFolders();

// A file without a name (it goes when closed), open for reading and writing, in the
// first of the scratch folders that takes one; -1 with errno set when none does.
int OpenScratchFile();

#endif
