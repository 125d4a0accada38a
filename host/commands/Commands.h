// The commands of eqhost, each returning its exit status. They throw HostError for
// runtime failures (status 1) and UsageError for arguments that make no sense (2).
#ifndef EQHOST_COMMANDS_H
#define EQHOST_COMMANDS_H

#include <string>
#include <vector>

struct CommonArgs {
    std::string settingsDir; // empty: the default folder
    std::string addOn;       // empty: found beside eqhost or in the installed tree
};

struct ProcessArgs {
    std::vector<std::string> inputs;
    std::string output;
    std::string outputDir;
    std::string format;
    std::string preamp = "0";
    unsigned jobs = 0; // 0: one per core
    bool quiet = false;
    bool overwrite = false;     // -y: replace existing outputs
    bool noOverwrite = false;   // -n: leave them and skip those files
    bool inPlace = false;       // an output may be its own input
    std::string bits;           // empty: the input's sample format
    double quality = -1;        // 0..10 for lossy codecs; -1: the codec's default
    bool strict = false;        // refuse truncated or damaged inputs
    bool matchLoudness = false; // the output as loud as the input (EBU R128)
    int track = 0;              // --track N, 1-based among the audio tracks; 0: the first
    bool allTracks = false;     // every audio track, each to an output of its own
};

struct ResponseArgs {
    std::string png;
    std::string svg;
    std::string csv; // "-": standard output, instead of the table
};

struct PlayArgs {
    std::vector<std::string> files;
    std::string device = "default";
    std::string preamp = "0";
    bool matchLoudness = false; // a running gain keeps the output as loud as the file
};

struct SinkArgs {
    std::string target;       // empty: the default sink when it starts
    bool makeDefault = false; // the default sink while it runs
    bool noPanel = false;
    bool noReconnect = false; // ends when the daemon goes away
    bool status = false;      // only shows a running sink's status
};

// Where the panel is shown: "x11", "terminal" or empty (X11 when a display answers).
struct UiArgs {
    std::string ui;
    double scale = 0; // X11 pixels per platform unit; 0: from Xft.dpi, 1 at 96 dpi
};

int RunProcess(const CommonArgs& common, const ProcessArgs& args);
int RunResponse(const CommonArgs& common, const ResponseArgs& args);
int RunDemo(const CommonArgs& common, const std::string& folder);
// The add-on's panel as X11 windows or in the terminal; the gains set on it are saved
// at the end.
int RunPanel(const CommonArgs& common, const UiArgs& ui);
// Plays files through ALSA with the panel on screen.
int RunPlay(const CommonArgs& common, const PlayArgs& args, const UiArgs& ui);

// The add-on as a PipeWire sink for the whole desktop, with the panel on screen.
int RunSink(const CommonArgs& common, const SinkArgs& args, const UiArgs& ui);

int RunGainsShow(const CommonArgs& common);
int RunGainsSet(const CommonArgs& common, const std::vector<std::string>& assignments);
int RunGainsReset(const CommonArgs& common);
int RunGainsPreset(const CommonArgs& common, const std::string& name);
int RunGainsPresets();

// The number of cores, at least 1.
unsigned CoreCount();

#endif
