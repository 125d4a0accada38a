// eqhost: the command line. Parses the arguments with CLI11 and runs one command;
// usage errors exit with 2, runtime errors with 1, an interrupt with 128 + signal.

#include "AudioIo.h"
#include "Commands.h"
#include "Errors.h"
#include "Signals.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>

namespace {

void AddSettingsDir(CLI::App* command, CommonArgs& common) {
    command->add_option(
        "--settings-dir", common.settingsDir,
        "Settings folder (default: $XDG_CONFIG_HOME/eqhost, else ~/.config/eqhost)");
}

void AddAddOn(CLI::App* command, CommonArgs& common) {
    command->add_option(
        "--addon", common.addOn,
        "The add-on image (default: var_Aduvivode beside eqhost, else the installed one)");
}

} // namespace

// Set-up throws only on a programming error; what a command throws is caught below.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    InstallInterruptHandlers();

    CLI::App app{"eqhost: runs the ten-band equalizer add-on on audio files.", "eqhost"};
    app.require_subcommand(1, 1);
    app.footer(
        "Examples:\n"
        "  eqhost demo                              equalize a test signal into ./eqhost-demo\n"
        "  eqhost gains set 1k=40 31=-10            change two bands (-99 to 99)\n"
        "  eqhost process song.flac -o eq.flac      equalize one file\n"
        "  eqhost process *.wav --output-dir eq -j 4 --preamp auto\n"
        "  eqhost response --png response.png       measure and plot the response\n"
        "  eqhost panel                             set the gains on the add-on's panel\n"
        "  eqhost play song.flac other.wav          listen while setting the gains");
    CommonArgs common;
    std::function<int()> run;

    ProcessArgs processArgs;
    CLI::App* process =
        app.add_subcommand("process", "Equalize audio files with the current gains");
    process
        ->add_option("inputs", processArgs.inputs,
                     "Input files (WAV, FLAC, AIFF, OGG, MP3 ...: any rate, any channels)")
        ->required();
    CLI::Option* output = process->add_option("-o,--output", processArgs.output,
                                              "Output file (may be the input); its extension picks "
                                              "the container unless --format is given");
    CLI::Option* outputDir = process->add_option(
        "--output-dir", processArgs.outputDir, "Folder for the outputs, same names as the inputs");
    output->excludes(outputDir);
    process
        ->add_option("--format", processArgs.format,
                     "Output container (default: by the output's extension, else as the input)")
        ->check(CLI::IsMember(AudioFormatNames(), CLI::ignore_case));
    process->add_option("--bits", processArgs.bits,
                        "Output samples: 8, 16, 24, 32, float or double (default: as the input "
                        "where the container holds them)");
    process
        ->add_option("--quality", processArgs.quality,
                     "Ogg Vorbis, Opus and MP3 outputs: 0 (smallest) to 10 (best); default: "
                     "the codec's own")
        ->check(CLI::Range(0.0, 10.0));
    process->add_flag("--strict", processArgs.strict,
                      "Refuse a truncated or damaged input instead of processing what it holds");
    process
        ->add_option("-j,--jobs", processArgs.jobs,
                     "Files processed at once (default: one per core)")
        ->check(CLI::Range(1, 1024));
    process->add_option(
        "--preamp", processArgs.preamp,
        "Input gain in dB before the equalizer (rounded, saturated), or auto: the most that "
        "keeps the measured peak response at or under 0 dB, less 1 dB of headroom, and "
        "never a boost");
    process->add_flag("-q,--quiet", processArgs.quiet, "No progress bar and no summary");
    AddSettingsDir(process, common);
    AddAddOn(process, common);
    process->callback([&] { run = [&] { return RunProcess(common, processArgs); }; });

    CLI::App* gains = app.add_subcommand("gains", "Show or change the gains in the settings file");
    gains->require_subcommand(0, 1);
    AddSettingsDir(gains, common);
    std::vector<std::string> assignments;
    CLI::App* set =
        gains->add_subcommand("set", "Set bands, e.g. gains set 1k=40 31=-10 (-99 to 99)");
    set->add_option("assignments", assignments,
                    "BAND=GAIN, with BAND one of 31 62 125 250 500 1k 2k 4k 8k 16k")
        ->required();
    AddSettingsDir(set, common);
    set->callback([&] { run = [&] { return RunGainsSet(common, assignments); }; });
    CLI::App* reset = gains->add_subcommand("reset", "Set every band to 0");
    AddSettingsDir(reset, common);
    reset->callback([&] { run = [&] { return RunGainsReset(common); }; });
    std::string presetName;
    CLI::App* preset = gains->add_subcommand("preset", "Apply a named preset (see gains presets)");
    preset->add_option("name", presetName, "The preset")->required();
    AddSettingsDir(preset, common);
    preset->callback([&] { run = [&] { return RunGainsPreset(common, presetName); }; });
    CLI::App* presets = gains->add_subcommand("presets", "List the presets");
    AddSettingsDir(presets, common);
    presets->callback([&] { run = [] { return RunGainsPresets(); }; });
    gains->callback([&] {
        if (!run)
            run = [&] { return RunGainsShow(common); };
    });

    ResponseArgs responseArgs;
    CLI::App* response =
        app.add_subcommand("response", "Measure the add-on's response at the current gains");
    response->add_option("--png", responseArgs.png, "Draw the response into a PNG file");
    response->add_option("--svg", responseArgs.svg, "Draw the response into an SVG file");
    response->add_flag("--csv", responseArgs.csv, "Print the numbers as CSV");
    AddSettingsDir(response, common);
    AddAddOn(response, common);
    response->callback([&] { run = [&] { return RunResponse(common, responseArgs); }; });

    std::string demoFolder = "eqhost-demo";
    CLI::App* demo = app.add_subcommand(
        "demo", "Equalize a generated signal with a preset and plot the response");
    demo->add_option("folder", demoFolder,
                     "Folder for input.wav, output.wav and response.png (default: ./eqhost-demo)");
    AddAddOn(demo, common);
    demo->callback([&] { run = [&] { return RunDemo(common, demoFolder); }; });

    CLI::App* panel = app.add_subcommand(
        "panel", "Open the add-on's panel in the terminal; its gains are saved when it closes");
    AddSettingsDir(panel, common);
    AddAddOn(panel, common);
    panel->callback([&] { run = [&] { return RunPanel(common); }; });

    PlayArgs playArgs;
    CLI::App* play = app.add_subcommand(
        "play", "Play files through ALSA with the add-on in the path and its panel on screen");
    play->add_option("files", playArgs.files, "Audio files (any rate, any channels)")->required();
    play->add_option("--device", playArgs.device, "ALSA device (default: default)");
    AddSettingsDir(play, common);
    AddAddOn(play, common);
    play->callback([&] { run = [&] { return RunPlay(common, playArgs); }; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    try {
        return run();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "eqhost: %s\n", e.what());
        return kExitUsage;
    } catch (const Interrupted& e) {
        std::fprintf(stderr, "eqhost: interrupted; unfinished outputs were not written\n");
        return 128 + e.signal;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "eqhost: %s\n", e.what());
        return kExitFailure;
    }
}
