# R's side of cross_language.py's missing values: in the folder given, for
# each row of gaps.csv, filters gaps-<series>.f32 with NaN in its gaps and
# again with NA there, and writes both outputs as binary32 (r-gaps-<i>-nan.f32,
# r-gaps-<i>-na.f32) and where the second is R's NA (r-gaps-<i>-na.mask).
library(twopole)

folder <- commandArgs(trailingOnly = TRUE)[[1L]]
path <- function(name) file.path(folder, name)
cases <- read.csv(path("gaps.csv"), stringsAsFactors = FALSE)
for (i in seq_len(nrow(cases)) - 1L) {
    case <- cases[i + 1L, ]
    with_nan <- readBin(path(sprintf("gaps-%d.f32", case$series)), "double", n = 1e3, size = 4L, endian = "little")
    with_na <- replace(with_nan, is.nan(with_nan), NA)
    filter <- get(case$routine)
    for (kind in c("nan", "na")) {
        y <- suppressWarnings(filter(if (kind == "na") with_na else with_nan, case$period, case$nan))
        writeBin(y, path(sprintf("r-gaps-%d-%s.f32", i, kind)), size = 4L, endian = "little")
    }
    writeBin(as.raw(is.na(y) & !is.nan(y)), path(sprintf("r-gaps-%d-na.mask", i)))
}
