// Running ffmpeg and ffprobe from the tests: commands through the shell, what they print,
// and what ffprobe and ffmpeg tell of a file.
#ifndef TEST_MEDIA_TOOLS_H
#define TEST_MEDIA_TOOLS_H

#include <string>

// In a namespace of their own: other test libraries have a Shell of their own.
namespace media {

// The command's exit status through the shell.
int Shell(const std::string& command);
// What command prints on standard output.
std::string Capture(const std::string& command);
// path in single quotes, for a command line.
std::string Quoted(const std::string& path);
// ffprobe's entries of path ("format=duration", "stream=codec_name" ...), one a line.
std::string Probe(const std::string& path, const std::string& entries);
// The checksum of the packets of the streams map names ("0:v", "0:a:1" ...), as they are
// in the file.
std::string PacketsMd5(const std::string& path, const std::string& map);
// The checksum of the file's first audio decoded to 32-bit samples.
std::string DecodedMd5(const std::string& path);
// The frames of the file's first audio, decoded.
long DecodedFrames(const std::string& path);
// Writes folder/cover.png (32x32, red) and folder/in.flac: a second of a 440 Hz tone in
// stereo with that cover attached and ffmpeg's -metadata options tags
// ("-metadata title='A song' ..."); true where ffmpeg made both.
bool MakeFlacWithCover(const std::string& folder, const std::string& tags);

} // namespace media

#endif
