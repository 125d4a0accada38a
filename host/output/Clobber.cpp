/*
 * Decides from what stat finds at the output path, and from the policy, whether a file is written,
 * skipped or refused. The cases with nothing to lose come first, then those of an existing regular
 * file, and the first test that applies answers. A default OutputCheck means write, with no note.
 */
#include "Clobber.h"

#include "OutputTarget.h"
#include "TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

OutputCheck CheckOutput(const std::string& input, const std::string& output,
                        const ClobberPolicy& policy) {
    struct stat out;
    // Standard output, a new file (or a link to one) and a stream are written as
    // they are; a folder fails when it is written.
    if (output == "-")
        return {};
    if (stat(output.c_str(), &out) != 0)
        return errno == ELOOP ? OutputCheck{OutputCheck::Refuse, output + ": " + kLinkLoop}
                              : OutputCheck{};
    if (!S_ISREG(out.st_mode))
        return {};
    struct stat in;
    int found = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
    // Device and inode are compared, not paths, so a link to the input, or an input redirected to
    // standard input, counts as the same file. The fields of in are read only when its stat
    // succeeded.
    bool same = found == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    // Tested ahead of the other policies, so -n wins over --in-place.
    if (policy.existing == ExistingOutput::Keep)
        return {OutputCheck::Skip, output + (same ? ": is the input itself; left as it is (-n)"
                                                  : ": exists; left as it is (-n)")};
    if (same && !policy.inPlace && policy.existing != ExistingOutput::Replace)
        return {OutputCheck::Refuse,
                output + ": is the input itself; give --in-place (or -y) to equalize it in place"};
    if (!same && policy.existing != ExistingOutput::Replace)
        return {OutputCheck::Refuse,
                output + ": exists; give -y to replace it, or -n to leave existing outputs"};
    if (same) {
        std::string mark = ReadOutputMark(output);
        if (!mark.empty())
            return {OutputCheck::Write,
                    output + ": equalizing again: it already holds eqhost's output (" + mark +
                        "), and the gains now apply a second time"};
    }
    return {};
}
