// What eqhost says when it does not understand its command line: the word it did not
// understand, the nearest one it knows, and where to read more, in its own words
// rather than the parsing library's.
#ifndef EQHOST_USAGE_MESSAGES_H
#define EQHOST_USAGE_MESSAGES_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// The candidate nearest to word by edit distance (a swap of two neighbours counts as
// one edit), when it is near enough to be what was meant: at most two edits, and
// fewer edits than word has letters. Empty otherwise.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// The one-line message for a failed parse of app's arguments (without "eqhost: ").
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error);

// What eqhost says of a word of its command line at command at that it did not
// understand: an option at has not, a command it has not, or an argument it takes not.
std::string NotUnderstood(const CLI::App* at, const std::string& word);

// A validator whose failure message is what check returns for the given text (empty:
// accepted); UsageMessage shows that message as it stands.
CLI::Validator Check(const std::function<std::string(const std::string&)>& check);

#endif
