# R's side of cross_language.py: in the folder given, loads each
# python-<i>.state, advances it over the rest of samples.f32 and writes the
# outputs as binary32 (r-<i>.f32); starts its own state of each case,
# advances it over the first part and writes its bytes (r-<i>.state).
library(twopole)

folder <- commandArgs(trailingOnly = TRUE)[[1L]]
path <- function(name) file.path(folder, name)
samples <- readBin(path("samples.f32"), "double", n = 1e6, size = 4L, endian = "little")
cases <- read.csv(path("cases.csv"), stringsAsFactors = FALSE)
for (i in seq_len(nrow(cases)) - 1L) {
    case <- cases[i + 1L, ]
    before <- seq_len(case$split)
    rest <- samples[-before]
    if (!length(before)) rest <- samples

    bytes <- readBin(path(sprintf("python-%d.state", i)), "raw", n = 100L)
    continued <- advance(as_twopole_state(bytes), rest)
    writeBin(continued$y, path(sprintf("r-%d.f32", i)), size = 4L, endian = "little")

    own <- advance(twopole_state(case$routine, n = case$period, nan = case$nan), samples[before])$state
    writeBin(as.raw(own), path(sprintf("r-%d.state", i)))
}
