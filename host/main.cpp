// eqhost: the command line. Parses the arguments with CLI11 and runs one command;
// usage errors exit with 2, runtime errors with 1, an interrupt with 128 + signal.

#include "Commands.h"
#include "FormatTable.h"
#include "HostError.h"
#include "Printable.h"
#include "Signals.h"
#include "UsageMessages.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Declares the option once for the commands that use a settings folder. They write to the same
// common.settingsDir, which works because one run executes one command. demo and help do not take
// the option.
void AddSettingsDir(CLI::App* command, CommonArgs& common) {
    command->add_option(
        "--settings-dir", common.settingsDir,
        "Settings folder (default: $XDG_CONFIG_HOME/eqhost, else ~/.config/eqhost)");
}

// For the commands that run the image: process, response, demo, panel, play and sink. The gains
// commands work on the settings file and do not offer it.
void AddAddOn(CLI::App* command, CommonArgs& common) {
    command->add_option(
        "--addon", common.addOn,
        "The add-on image (default: var_Aduvivode beside eqhost, else the installed one)");
}

// What the command printed reaches standard output, or the run fails: a full disk or
// a closed pipe must not pass for success.
int FlushStdout(int status) {
    // Cleared first, so that an error left by some earlier call is not printed as the reason when
    // the stream's error flag is set but this flush succeeds.
    errno = 0;
    // Both tests are needed: fflush reports a failure to write what is still buffered, while
    // ferror remembers an earlier write that failed although the last flush went well.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    // When a signal has arrived, the failed write is not reported as a fault of its own: the run
    // ends with the signal's status, 130 for SIGINT (128 + 2).
    if (int sig = InterruptSignal())
        return 128 + sig;
    // Copied before fprintf, which may change errno. It is 0 when just the stream's flag tells of
    // the failure, and the message then ends without a reason.
    int error = errno;
    std::fprintf(stderr, "eqhost: cannot write to standard output%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    // A status that already tells of a failure is kept, so a usage error from a command does not
    // turn into the general one; only success is replaced.
    return status == kExitOk ? kExitFailure : status;
}

// Each command's help ends with its own examples.
void Examples(CLI::App* command, const std::string& lines) {
    // Cuts the newlines at the end, so callers may end every example line with one. For text that
    // is empty or all newlines the search gives npos, and npos + 1 wraps to 0, which leaves an
    // empty string.
    command->footer("Examples:\n" + lines.substr(0, lines.find_last_not_of('\n') + 1));
}

// Validators here return an empty string to accept a value and the whole error message to refuse
// it. The text is parsed by hand, not by CLI11, so that the message can name the option and its
// range.
CLI::Validator JobsCheck() {
    return Check([](const std::string& text) {
        size_t used = 0;
        unsigned long jobs = 0;
        try {
            // stoul stops at the first character that is no digit and stores how many it used:
            // "4x" gives 4 with used 1 of 2, which is refused below. It also takes a minus sign
            // and wraps, so "-1" becomes a huge number that the upper bound refuses.
            jobs = std::stoul(text, &used);
        } catch (const std::exception&) {
            // Text without a number, or one too large for the type, makes stoul throw; used 0
            // marks both as refused, and an empty argument ends here too.
            used = 0;
        }
        if (used == 0 || used != text.size() || jobs < 1 || jobs > 1024)
            return "-j wants a number of jobs from 1 to 1024, not \"" + text + "\"";
        return std::string();
    });
}

// Same scheme as JobsCheck, for a fraction: "7.5" is used whole and accepted, while "7,5" stops
// after the 7 where the decimal point is a dot, and is refused.
CLI::Validator QualityCheck() {
    return Check([](const std::string& text) {
        size_t used = 0;
        double quality = -1;
        try {
            quality = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The range is written as a negated "inside" test because stod accepts "nan": each
        // comparison with NaN is false, so the negation refuses it, where quality < 0 || quality >
        // 10 would let it through.
        if (used == 0 || used != text.size() || !(quality >= 0 && quality <= 10))
            return "--quality wants a number from 0 (smallest) to 10 (best), not \"" + text + "\"";
        return std::string();
    });
}

// Refuses an unknown container name while parsing, before any input is opened. The list in the
// message comes from AudioFormatNames, so it needs no change here when a format is added.
CLI::Validator FormatCheck() {
    return Check([](const std::string& text) {
        if (FormatByName(text))
            return std::string();
        std::vector<std::string> names = AudioFormatNames();
        // Nearest gives an empty string when no name is close enough to suggest, and the message
        // then ends after the list.
        std::string near = Nearest(text, names), list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : " ") + name;
        return "--format " + text + ": eqhost writes " + list +
               (near.empty() ? std::string() : "; did you mean " + near + "?");
    });
}

// "eqhost help [COMMAND...]": the help of the command named, as its --help shows it.
int PrintHelp(const CLI::App& app, const std::vector<std::string>& words) {
    // Descends the command tree one word at a time, building the path shown in the usage line:
    // "gains set" goes from eqhost to gains to set. Without words the loop does not run and the
    // general help is printed.
    const CLI::App* at = &app;
    std::string path = "eqhost";
    for (const std::string& word : words) {
        const CLI::App* next = nullptr;
        std::vector<std::string> names;
        // With a filter, get_subcommands returns the declared commands that pass it; without one
        // it returns just those found on the command line, which here would be help itself.
        for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
            names.push_back(sub->get_name());
            if (sub->get_name() == word)
                next = sub;
        }
        // The article follows the parent: "is not an eqhost command" at the top, "is not a gains
        // command" below it. The names gathered at this level are the candidates for the
        // suggestion, and main turns the UsageError into the usage status.
        if (!next) {
            std::string near = Nearest(word, names);
            throw UsageError("\"" + word + "\" is not a" + (at == &app ? "n " : " ") +
                             at->get_name() + " command; " +
                             (near.empty() ? "see eqhost --help" : "did you mean " + near + "?"));
        }
        // Only reached with a match, so at is never null. A further word after a command without
        // subcommands finds no names and throws above.
        at = next;
        path += " " + at->get_name();
    }
    // The formatter itself: App::help would show the help command's own help.
    std::fputs(at->get_formatter()->make_help(at, path, CLI::AppFormatMode::Normal).c_str(),
               stdout);
    // The text may still sit in stdout's buffer; main passes this status through FlushStdout,
    // which reports a failed write.
    return kExitOk;
}

// --ui and --scale of panel, play and sink.
void AddUi(CLI::App* command, UiArgs& ui) {
    // The three commands fill the same UiArgs, as just one of them can run. Both options are
    // checked while parsing, so a bad value is refused before a panel is opened.
    command
        ->add_option("--ui", ui.ui,
                     "Where the panel is shown: x11 or terminal (default: X11 windows when "
                     "$DISPLAY answers, else the terminal)")
        ->check(Check([](const std::string& text) {
            // Compared exactly, so "X11" is refused. Leaving the option out skips the check and
            // leaves ui.ui at its initial value, which stands for the automatic choice.
            if (text == "x11" || text == "terminal")
                return std::string();
            return "--ui " + text + ": the panel is shown in x11 or terminal";
        }));
    command
        ->add_option("--scale", ui.scale,
                     "X11 pixels per point of the panel (default: Xft.dpi / 96, else 1)")
        ->check(Check([](const std::string& text) {
            size_t used = 0;
            double scale = 0;
            try {
                scale = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // Both ends are allowed. As in QualityCheck, the negated form also refuses "nan", and
            // the used test refuses trailing text such as "2x".
            if (used == 0 || used != text.size() || !(scale >= 0.5 && scale <= 8))
                return "--scale wants a number of pixels per point from 0.5 to 8, not \"" + text +
                       "\"";
            return std::string();
        }));
}

} // namespace

// Set-up throws only on a programming error; what a command throws is caught below.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    // Stands before parsing so that the handlers are in place whichever command runs. A signal
    // then shows up as InterruptSignal in FlushStdout or as an Interrupted exception below.
    InstallInterruptHandlers();

    CLI::App app{"eqhost: runs the ten-band equalizer add-on on audio files.", "eqhost"};
    // Exactly one command: the minimum makes a bare "eqhost" a parse error, and the maximum stops
    // later words from being taken as a second command, so in "help process" the word process goes
    // to help as its argument.
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", "eqhost " EQ_HOST_VERSION);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    CommonArgs common;
    // Set by the chosen command's callback during the parse and called after it. The options and
    // lambdas hold references to main's locals, so the argument structs must be declared in main
    // itself, not in an inner block that ends before run is called.
    std::function<int()> run;

    ProcessArgs processArgs;
    CLI::App* process =
        app.add_subcommand("process", "Equalize audio files with the current gains");
    process
        ->add_option("inputs", processArgs.inputs,
                     "Input files (WAV, FLAC, AIFF, OGG, MP3 ...: any rate, any channels); - "
                     "reads standard input")
        ->required();
    process->get_option("inputs")->type_name("FILE");
    CLI::Option* output = process->add_option("-o,--output", processArgs.output,
                                              "Output file, - for standard output (WAV unless "
                                              "--format says otherwise); its extension picks "
                                              "the container unless --format is given");
    CLI::Option* outputDir = process->add_option(
        "--output-dir", processArgs.outputDir, "Folder for the outputs, same names as the inputs");
    // Giving both is a parse error, in whichever order they come, so RunProcess never has to
    // choose between them.
    output->excludes(outputDir);
    process
        ->add_option("--format", processArgs.format,
                     "Output container (default: by the output's extension, else as the input)")
        ->type_name("NAME")
        ->check(FormatCheck());
    process
        ->add_option("--bits", processArgs.bits,
                     "Output samples: 8, 16, 24, 32, float or double (default: as the input "
                     "where the container holds them)")
        ->type_name("BITS");
    process
        ->add_option("--quality", processArgs.quality,
                     "Lossy outputs: 0 (smallest) to 10 (best); default: a lossy input's bit "
                     "rate, else one transparent for the codec (or its own)")
        ->type_name("Q")
        ->check(QualityCheck());
    process->add_flag("--strict", processArgs.strict,
                      "Refuse a truncated or damaged input instead of processing what it holds");
    // The range includes both ends, 1 to 65536, so 0 and negative numbers are refused while
    // parsing.
    process
        ->add_option("--track", processArgs.track,
                     "The audio track to read of a file that holds several, 1 for the first "
                     "(the default)")
        ->type_name("N")
        ->check(CLI::Range(1, 1 << 16));
    process->add_flag("--all-tracks", processArgs.allTracks,
                      "Every audio track of a file that holds several, each to its own output "
                      "named OUT.trackN.EXT");
    process
        ->add_option("-j,--jobs", processArgs.jobs,
                     "Files processed at once, 1 to 1024 (default: one per core)")
        ->type_name("N")
        ->check(JobsCheck());
    process->add_option(
        "--preamp", processArgs.preamp,
        "Input gain in dB before the equalizer (rounded, saturated), or auto: the most that "
        "keeps the measured peak response at or under 0 dB, less 1 dB of headroom, and "
        "never a boost");
    process->add_flag("-q,--quiet", processArgs.quiet, "No progress bar and no summary");
    process->add_flag("-y,--overwrite", processArgs.overwrite,
                      "Replace outputs that exist (an input too, as --in-place)");
    process->add_flag("-n,--no-overwrite", processArgs.noOverwrite,
                      "Leave outputs that exist as they are and skip those inputs");
    process->add_flag("--in-place", processArgs.inPlace,
                      "Let an output be its own input (-o naming the input, or --output-dir "
                      "naming the inputs' folder); alone, write each input over itself");
    process->add_flag("--match-loudness", processArgs.matchLoudness,
                      "Scale the equalized output to the input's integrated loudness (EBU "
                      "R128): the file is equalized twice, once to measure");
    AddSettingsDir(process, common);
    AddAddOn(process, common);
    // The callback just stores the work. Running it here would throw its errors out of app.parse,
    // into the handlers meant for usage errors.
    process->callback([&] { run = [&] { return RunProcess(common, processArgs); }; });
    Examples(process, "  eqhost process song.flac -o song-eq.flac\n"
                      "  eqhost process *.wav --output-dir eq -j 4\n"
                      "  eqhost process loud.wav -o out.wav --preamp auto\n"
                      "  eqhost process song.wav -o song.wav --in-place\n"
                      "  eqhost process --in-place *.flac\n"
                      "  eqhost process song.flac -o eq.flac --match-loudness\n"
                      "  sox song.flac -t wav - | eqhost process - -o - | aplay\n");

    CLI::App* gains = app.add_subcommand("gains", "Show or change the gains in the settings file");
    // A minimum of 0 lets "eqhost gains" stand alone and show the gains; at most one of set,
    // reset, preset and presets may follow.
    gains->require_subcommand(0, 1);
    // Declared on gains and again on its subcommands, so --settings-dir may stand before or after
    // the subcommand's name; both places write the same variable.
    AddSettingsDir(gains, common);
    std::vector<std::string> assignments;
    CLI::App* set =
        gains->add_subcommand("set", "Set bands, e.g. gains set 1k=40 31=-10 (-99 to 99)");
    set->add_option("assignments", assignments,
                    "BAND=GAIN, with BAND one of 31 62 125 250 500 1k 2k 4k 8k 16k or a "
                    "frequency in Hz (1000, 16000Hz, 4kHz) within a quarter octave of a "
                    "band's centre")
        ->type_name("BAND=GAIN")
        ->required();
    AddSettingsDir(set, common);
    set->callback([&] { run = [&] { return RunGainsSet(common, assignments); }; });
    CLI::App* reset = gains->add_subcommand("reset", "Set every band to 0");
    AddSettingsDir(reset, common);
    reset->callback([&] { run = [&] { return RunGainsReset(common); }; });
    std::string presetName;
    CLI::App* preset = gains->add_subcommand("preset", "Apply a named preset (see gains presets)");
    preset->add_option("name", presetName, "The preset")->type_name("NAME")->required();
    AddSettingsDir(preset, common);
    preset->callback([&] { run = [&] { return RunGainsPreset(common, presetName); }; });
    CLI::App* presets = gains->add_subcommand("presets", "List the presets");
    AddSettingsDir(presets, common);
    presets->callback([&] { run = [] { return RunGainsPresets(); }; });
    // Shared by the help of gains and of set. It ends with a newline so that gains can append more
    // lines; Examples strips that newline for set.
    const std::string setExamples = "  eqhost gains set 1k=40 31=-10\n"
                                    "  eqhost gains set 1000=5 16000Hz=-20\n";
    Examples(gains, "  eqhost gains\n" + setExamples +
                        "  eqhost gains preset bass\n"
                        "  eqhost gains reset\n");
    Examples(set, setExamples);
    Examples(reset, "  eqhost gains reset\n");
    Examples(preset, "  eqhost gains presets\n  eqhost gains preset vocal\n");
    Examples(presets, "  eqhost gains presets\n");
    // CLI11 calls a subcommand's callback before its parent's, so after "gains set" run is already
    // filled when this is reached. Without the test, showing the gains would replace the change
    // that was asked for.
    gains->callback([&] {
        if (!run)
            run = [&] { return RunGainsShow(common); };
    });

    ResponseArgs responseArgs;
    CLI::App* response =
        app.add_subcommand("response", "Measure the add-on's response at the current gains");
    response->add_option("--png", responseArgs.png, "Draw the response into a PNG file");
    response->add_option("--svg", responseArgs.svg, "Draw the response into an SVG file");
    // The value is optional: "--csv" alone stores "-", just as if it had been typed, so
    // RunResponse sees one case for both. Leaving the option out leaves responseArgs.csv as it
    // was.
    response
        ->add_option("--csv", responseArgs.csv,
                     "Write the numbers as CSV into FILE; - or no FILE: print them instead of "
                     "the table")
        ->expected(0, 1)
        ->default_str("-")
        ->type_name("FILE");
    AddSettingsDir(response, common);
    AddAddOn(response, common);
    response->callback([&] { run = [&] { return RunResponse(common, responseArgs); }; });
    Examples(response, "  eqhost response\n"
                       "  eqhost response --png response.png --svg response.svg\n"
                       "  eqhost response --csv > response.csv\n"
                       "  eqhost response --csv response.csv\n");

    // The initial value is the default: the parser overwrites it only when a folder is given. The
    // help text below repeats it, so the two must change together.
    std::string demoFolder = "eqhost-demo";
    CLI::App* demo = app.add_subcommand(
        "demo", "Equalize a generated signal with a preset and plot the response");
    demo->add_option("folder", demoFolder,
                     "Folder for input.wav, output.wav and response.png (default: ./eqhost-demo)");
    AddAddOn(demo, common);
    demo->callback([&] { run = [&] { return RunDemo(common, demoFolder); }; });
    Examples(demo, "  eqhost demo\n  eqhost demo /tmp/eq-demo\n");

    UiArgs ui;
    CLI::App* panel = app.add_subcommand(
        "panel", "Open the add-on's panel (X11 or terminal); its gains are saved when it closes");
    AddUi(panel, ui);
    AddSettingsDir(panel, common);
    AddAddOn(panel, common);
    panel->callback([&] { run = [&] { return RunPanel(common, ui); }; });
    Examples(panel, "  eqhost panel\n  eqhost panel --ui terminal\n"
                    "  eqhost panel --settings-dir ./my-gains\n");

    PlayArgs playArgs;
    CLI::App* play = app.add_subcommand(
        "play", "Play files through ALSA with the add-on in the path and its panel on screen");
    play->add_option("files", playArgs.files, "Audio files (any rate, any channels)")->required();
    play->get_option("files")->type_name("FILE");
    play->add_option("--device", playArgs.device,
                     "ALSA device: default, null (silence), a card as plughw:0 (aplay -l lists "
                     "them), or a file as file:FILE=out.wav,FORMAT=wav (default: default)");
    play->add_option("--preamp", playArgs.preamp,
                     "Input gain in dB before the equalizer, or auto (as for process), fixed "
                     "when playing starts");
    play->add_flag("--match-loudness", playArgs.matchLoudness,
                   "Keep the equalized sound as loud as the file: a gain that follows the "
                   "short-term loudness (EBU R128) of both, changed smoothly");
    AddUi(play, ui);
    AddSettingsDir(play, common);
    AddAddOn(play, common);
    play->callback([&] { run = [&] { return RunPlay(common, playArgs, ui); }; });
    Examples(play,
             "  eqhost play song.flac other.wav\n"
             "  eqhost play song.flac --preamp auto\n"
             "  eqhost play song.flac --device plughw:0\n"
             "  eqhost play song.flac --device null < /dev/null   (no panel: a progress line)\n");

    SinkArgs sinkArgs;
    CLI::App* sink = app.add_subcommand(
        "sink", "Equalize the whole desktop: the add-on as a PipeWire sink, its panel on screen");
    sink->add_option("--target", sinkArgs.target,
                     "The sink to play to, by node name (default: the default sink when it "
                     "starts)")
        ->type_name("NAME");
    sink->add_flag("--default", sinkArgs.makeDefault,
                   "Make it the default sink while it runs; the old default is given back");
    sink->add_flag("--no-panel", sinkArgs.noPanel, "No panel: run until a signal");
    sink->add_flag("--no-reconnect", sinkArgs.noReconnect,
                   "End when PipeWire goes away instead of waiting for it to come back");
    // A flag of sink and not a command of its own: it goes to the same RunSink, which tells the
    // two uses apart by sinkArgs.status.
    sink->add_flag("--status", sinkArgs.status,
                   "Show where a running sink's audio goes, the graph's rate, its latency and "
                   "missed deadlines");
    AddUi(sink, ui);
    AddSettingsDir(sink, common);
    AddAddOn(sink, common);
    sink->callback([&] { run = [&] { return RunSink(common, sinkArgs, ui); }; });
    Examples(sink, "  eqhost sink\n  eqhost sink --default\n"
                   "  eqhost sink --target alsa_output.pci-0000_00_1f.3.analog-stereo\n"
                   "  eqhost sink --no-panel --default   (until Ctrl-C)\n  eqhost sink --status\n");

    // One entry per word, so "help gains set" gives PrintHelp two steps down the tree. The
    // argument is not required: "eqhost help" alone leaves it empty.
    std::vector<std::string> helpWords;
    CLI::App* help = app.add_subcommand("help", "Show the help of eqhost or of a command");
    help->add_option("command", helpWords, "The command, e.g. process or gains set")
        ->type_name("COMMAND");
    help->callback([&] { run = [&] { return PrintHelp(app, helpWords); }; });
    Examples(help, "  eqhost help process\n  eqhost help gains set\n");

    // Puts the commands under the heading "Commands" in the help. It must follow the last
    // add_subcommand, as it changes just what exists by now, and it goes two levels deep, enough
    // for gains and its subcommands.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->group("Commands");
        for (CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; }))
            sub->group("Commands");
    }
    // Set last, as commands take their parent's footer when they are added.
    app.footer(
        "Examples:\n"
        "  eqhost demo                              equalize a test signal into ./eqhost-demo\n"
        "  eqhost gains set 1k=40 31=-10            change two bands (-99 to 99)\n"
        "  eqhost process song.flac -o eq.flac      equalize one file\n"
        "  eqhost process *.wav --output-dir eq -j 4 --preamp auto\n"
        "  eqhost response --png response.png       measure and plot the response\n"
        "  eqhost panel                             set the gains on the add-on's panel\n"
        "  eqhost play song.flac other.wav          listen while setting the gains\n"
        "  eqhost sink --default                    equalize everything the desktop plays\n"
        "eqhost help COMMAND shows a command's options and examples.");

    // Covers parsing alone, with the commands still to run. The help and version exceptions derive
    // from ParseError, so their handlers must stand before its handler, or --help would be
    // reported as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // "eqhost NOSUCH --help" names no command: an error, as "eqhost NOSUCH" is, not
        // the general help with success.
        // So is a word of a command's that it does not take ("eqhost gains sett --help").
        const CLI::App* at = &app;
        // Without a filter get_subcommands gives the commands found on the command line, so this
        // ends at the innermost one: gains for "eqhost gains sett --help", where "sett" is then
        // among the remaining words.
        while (!at->get_subcommands().empty())
            at = at->get_subcommands().front();
        std::vector<std::string> rest = at->remaining();
        if (!rest.empty()) {
            std::fprintf(stderr, "eqhost: %s\n",
                         Printable(NotUnderstood(at, rest.front())).c_str());
            return kExitUsage;
        }
        // exit prints the help to std::cout and returns 0. std::cout shares C's stdout unless the
        // two are unsynchronised, so FlushStdout notices when the help could not be written.
        return FlushStdout(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return FlushStdout(app.exit(e));
    } catch (const CLI::ParseError& e) {
        // Takes the other parse failures: no command, an unknown option, a missing argument or a
        // value that a validator refused. Printable is applied because the message can quote what
        // was typed.
        std::fprintf(stderr, "eqhost: %s\n", Printable(UsageMessage(app, e)).c_str());
        return kExitUsage;
    }

    // run is set here: a successful parse has exactly one command, and every command's callback
    // fills it. A new command without such a callback would throw std::bad_function_call, reported
    // as a runtime failure by the last handler.
    try {
        // Output is checked after the command has returned, so one that succeeded but could not
        // deliver its text still ends with a failure status.
        return FlushStdout(run());
    } catch (const UsageError& e) {
        // Handlers are tried in order, so the specific ones stand before std::exception, which
        // would otherwise take a UsageError and give it the general failure status. PrintHelp's
        // unknown command arrives here.
        std::fprintf(stderr, "eqhost: %s\n", Printable(e.what()).c_str());
        return kExitUsage;
    } catch (const Interrupted& e) {
        std::fprintf(stderr, "eqhost: interrupted; unfinished outputs were not written\n");
        // The shell's convention for a process ended by a signal: SIGTERM, 15, gives 143. The
        // other statuses, 1 and 2, stay well below it, so a script can tell an interrupt from an
        // error.
        return 128 + e.signal;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "eqhost: %s\n", Printable(e.what()).c_str());
        // The handlers do not go through FlushStdout: their status already tells of a failure, and
        // what is left in the buffer is written when the process exits.
        return kExitFailure;
    }
}
