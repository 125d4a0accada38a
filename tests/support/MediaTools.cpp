/*
 * Builds ffmpeg and ffprobe command lines and runs them through the shell. The functions that
 * query a file go through Capture, which drops the exit status, so a failed command shows only in
 * the text it returns.
 */
#include "MediaTools.h"

#include "Spawn.h"

#include <cstdio>
#include <cstdlib>

namespace media {

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

std::string Capture(const std::string& command) {
    std::string text;
    RunShell(command, &text);
    return text;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string Probe(const std::string& path, const std::string& entries) {
    return Capture("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + Quoted(path));
}

std::string PacketsMd5(const std::string& path, const std::string& map) {
    return Capture("ffmpeg -v error -i " + Quoted(path) + " -map " + map + " -c copy -f md5 -");
}

std::string DecodedMd5(const std::string& path) {
    return Capture("ffmpeg -v error -i " + Quoted(path) + " -map 0:a:0 -c:a pcm_s32le -f md5 -");
}

long DecodedFrames(const std::string& path) {
    // Mixed to one channel at two bytes a sample, the byte count halved is the frame count,
    // however many channels the file has: 88200 bytes are 44100 frames.
    std::string bytes = Capture("ffmpeg -v error -i " + Quoted(path) +
                                " -map 0:a:0 -ac 1 -c:a pcm_s16le -f s16le - | wc -c");
    return std::atol(bytes.c_str()) / 2;
}

bool MakeFlacWithCover(const std::string& folder, const std::string& tags) {
    const std::string cover = Quoted(folder + "/cover.png");
    // The cover must be made first, as the second command reads it; && skips that command when the
    // first fails.
    return Shell("ffmpeg -v error -f lavfi -i color=red:s=32x32:d=1 -frames:v 1 " + cover) == 0 &&
           Shell("ffmpeg -v error -f lavfi -i sine=440:d=1:r=44100 -i " + cover +
                 " -map 0 -map 1 -ac 2 -c:a flac -c:v png -disposition:v attached_pic " + tags +
                 " " + Quoted(folder + "/in.flac")) == 0;
}

} // namespace media
