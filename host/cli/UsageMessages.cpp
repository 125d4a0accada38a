/*
 * Turns a CLI11 parse error into one line that names the command, what was wrong and where to read
 * more. UsageMessage finds the deepest command parsed, lets a leftover word win over the error's
 * type, and falls back to the library's own text when no special case fits. NotUnderstood words
 * the leftovers and asks Nearest for a suggestion among the names that command knows.
 */
#include "UsageMessages.h"

#include <algorithm>
#include <cctype>

namespace {

// Edit distance with insertions, deletions, substitutions and swaps of neighbours.
size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b. The extra row
    // and column stand for the empty prefix, reached by deletions or insertions alone.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // A swap costs one edit on top of the prefixes before both letters: for "gians" and
            // "gains" at i = j = 3 it takes d[1][1] + 1 = 1, where two substitutions would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string Lower(std::string text) {
    // tolower is defined only for unsigned char values and EOF, hence the cast of a char that may
    // be negative.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "eqhost gains set": the names from the top down.
std::string CommandPath(const CLI::App* app) {
    std::string path;
    // Climbs until the root, whose parent is null, and puts each name in front.
    for (; app; app = app->get_parent())
        path = app->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// Where to read more about app's arguments.
std::string SeeHelp(const CLI::App* app) {
    std::string path = CommandPath(app);
    // The root's name is cut off and the space kept: "eqhost gains set" gives "see eqhost help
    // gains set".
    size_t space = path.find(' ');
    return space == std::string::npos ? "see eqhost --help"
                                      : "see eqhost help" + path.substr(space);
}

// The command that was being parsed when the error came: the last one named.
const CLI::App* Deepest(const CLI::App& app) {
    const CLI::App* at = &app;
    // Without a filter, get_subcommands lists the subcommands that were parsed, not those defined.
    while (!at->get_subcommands().empty())
        at = at->get_subcommands().back();
    return at;
}

std::vector<std::string> OptionNames(const CLI::App* app) {
    std::vector<std::string> names;
    // The library keeps these names without dashes; they are put back so that Nearest compares
    // like with like.
    for (const CLI::Option* option : app->get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

std::vector<std::string> CommandNames(const CLI::App* app) {
    std::vector<std::string> names;
    // The filter that accepts everything makes the library list the defined subcommands, used or
    // not.
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The option whose name the library put in front of its message, when there is one.
const CLI::Option* NamedOption(const CLI::App* at, const std::string& message) {
    // rfind at position 0 is a prefix test. The colon or space after the name keeps "--out" from
    // matching a message about "--output".
    for (const CLI::Option* option : at->get_options())
        if (message.rfind(option->get_name() + ":", 0) == 0 ||
            message.rfind(option->get_name() + " ", 0) == 0)
            return option;
    return nullptr;
}

// How an option is shown in a message: its short and long names, or its positional
// name in capitals.
std::string Shown(const CLI::Option* option) {
    // Only an option with no dashed name at all is shown as a positional; the others are shown by
    // their dashed names.
    if (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty())
        return "its " + option->get_name() + ": " + option->get_type_name() +
               (option->get_items_expected_max() > 1 ? " ..." : "");
    return option->get_name(false, true);
}

// Works from the state of the command rather than the error's text. A missing subcommand is
// reported first, then the first required option that was not given.
std::string Missing(const CLI::App* at) {
    if (at->get_require_subcommand_min() > 0 && at->get_subcommands().empty())
        return CommandPath(at) + " needs a command: " + Join(CommandNames(at)) + " (" +
               SeeHelp(at) + ")";
    for (const CLI::Option* option : at->get_options())
        if (option->get_required() && option->count() == 0)
            return CommandPath(at) + " needs " + Shown(option) + " (" + SeeHelp(at) + ")";
    return CommandPath(at) + ": something required is missing (" + SeeHelp(at) + ")";
}

} // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    // Starting at 3 admits distances 0 to 2. The strict comparison keeps the earliest of equally
    // near candidates.
    size_t bestDistance = 3;
    std::string lowered = Lower(word);
    for (const std::string& candidate : candidates) {
        size_t d = Distance(lowered, Lower(candidate));
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    // Dashes do not count as letters, so "-x" has one and accepts only distance 0, while "--qiet"
    // has four and may become "--quiet" with one edit. If no candidate came near, best is still
    // empty.
    size_t letters = static_cast<size_t>(
        std::count_if(word.begin(), word.end(), [](char c) { return c != '-'; }));
    return bestDistance < letters ? best : std::string();
}

CLI::Validator Check(const std::function<std::string(const std::string&)>& check) {
    // The lambda holds its own copy of check, so the validator can outlive the caller's. The
    // library takes an empty result as accepted.
    return CLI::Validator([check](std::string& text) { return check(text); }, "");
}

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App* at = Deepest(app);
    // Looked at before the error's type: a misspelt required option would otherwise be reported as
    // missing. Only the first leftover is named.
    std::vector<std::string> extras = at->remaining();
    if (!extras.empty())
        return NotUnderstood(at, extras.front());
    std::string message = error.what();
    std::string type = error.get_name();
    if (type == "RequiredError")
        return Missing(at);
    if (type == "ValidationError") {
        // The library puts the option's name in front; the checks here name it themselves.
        size_t colon = message.find(": ");
        // The prefix goes only when the text after it starts with a dash: "--preamp: --preamp
        // takes a number" loses its first part.
        if (colon != std::string::npos && message.compare(colon + 2, 1, "-") == 0)
            return message.substr(colon + 2);
    }
    if (type == "ExcludesError") {
        size_t excludes = message.find(" excludes ");
        // 10 is the length of " excludes ": "-y excludes -n" becomes "-y and -n do not go
        // together".
        if (excludes != std::string::npos)
            return message.substr(0, excludes) + " and " + message.substr(excludes + 10) +
                   " do not go together: give one of them (" + SeeHelp(at) + ")";
    }
    // When no option's name starts the message, the general form below is used.
    if (type == "ArgumentMismatch")
        if (const CLI::Option* option = NamedOption(at, message))
            return Shown(option) + " needs a value (" + SeeHelp(at) + ")";
    if (!message.empty())
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return CommandPath(at) + ": " + message + " (" + SeeHelp(at) + ")";
}

std::string NotUnderstood(const CLI::App* at, const std::string& word) {
    std::string where = CommandPath(at);
    // A lone "-" counts as an argument, not as an option.
    if (!word.empty() && word[0] == '-' && word != "-") {
        // "--formt=wav" is looked up as "--formt"; without an equals sign the whole word stays.
        std::string name = word.substr(0, word.find('='));
        std::string near = Nearest(name, OptionNames(at));
        return where + " has no option " + name +
               (near.empty() ? "" : "; did you mean " + near + "?") + " (" + SeeHelp(at) + ")";
    }
    std::vector<std::string> commands = CommandNames(at);
    if (!commands.empty()) {
        std::string near = Nearest(word, commands);
        // The article follows the name: "an" for the root, eqhost, and "a" for a subcommand such
        // as gains.
        return "\"" + word + "\" is not a" + (at->get_parent() ? " " : "n ") + at->get_name() +
               " command; " +
               (near.empty() ? "the commands are " + Join(commands) : "did you mean " + near + "?");
    }
    return where + " does not take \"" + word + "\" (" + SeeHelp(at) + ")";
}
