# Libraries that more than one part of the build uses, found once: libsndfile reads and
# writes audio files, libsoxr converts sample rates, for eqhost, its tests and the host
# input fuzzer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
