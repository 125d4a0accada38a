// Prints the extension of each container libsndfile reads, one a line, header-less raw
// files aside: the files eqhost's shell completions must offer as its inputs.
#include <sndfile.h>

#include <cstdio>
#include <cstring>

int main() {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; i++) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0)
            return 1;
        if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW)
            std::printf("%s\n", info.extension);
    }
    return count > 0 ? 0 : 1;
}
