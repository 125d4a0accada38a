// eqhost response.

#include "AddOn.h"
#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "HostError.h"
#include "Plot.h"
#include "Response.h"
#include "ScratchSettings.h"

#include <cstdio>

int RunResponse(const CommonArgs& common, const ResponseArgs& args) {
    std::string folder = ReadableSettingsFolder(common.settingsDir, false);
    NoteIfInUse(folder);
    ScratchSettings settings;
    Gains gains = settings.CopyFrom(folder);
    Response response;
    {
        // The block unloads the add-on as soon as the response is measured, before anything is
        // printed or written; settings, declared outside, outlives it.
        AddOn addOn(FindAddOn(common.addOn), settings.Path());
        response = MeasureResponse(addOn, CoreCount());
    }
    // "-" puts the CSV on standard output in place of the table. A file name keeps the table and
    // adds the file, and either plot can be asked for as well.
    if (args.csv == "-")
        PrintResponseCsv(stdout, response, gains);
    else
        PrintResponseTable(stdout, response, gains);
    if (!args.csv.empty() && args.csv != "-")
        WriteResponseCsv(response, gains, args.csv);
    if (!args.png.empty())
        WriteResponsePlot(response, gains, args.png, PlotKind::Png);
    if (!args.svg.empty())
        WriteResponsePlot(response, gains, args.svg, PlotKind::Svg);
    return kExitOk;
}
