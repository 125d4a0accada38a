# Libraries that more than one part of the build uses, found once: libsndfile reads and
# writes audio files, libsoxr converts sample rates, for eqhost, its tests and the host
# input fuzzer; cairo and pango draw the platform's windows (the platform library in
# either build).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
# TagLib copies the tags and cover pictures libsndfile does not; libebur128 measures
# the loudness of an output whose input carried ReplayGain values.
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo)
