// The outputs of one batch, by the path each resolves to: an output renamed for the
// container it gets (a.ape written as a.flac) must not be one that another input of
// the batch writes, which the two jobs would each replace.
#ifndef EQHOST_OUTPUT_CLAIMS_H
#define EQHOST_OUTPUT_CLAIMS_H

#include <mutex>
#include <set>
#include <string>

class OutputClaims {
public:
    // Before the jobs start: the outputs they were given.
    void Add(const std::string& path);
    // From any job's thread: false where path is already another job's.
    bool Claim(const std::string& path);

private:
    static std::string Key(const std::string& path);

    std::mutex lock;
    std::set<std::string> taken;
};

#endif
