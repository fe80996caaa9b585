# super_smoother on 1e7 doubles against TTR::EMA(x, 20), in one R session:
#
#   R_LIBS=DIR Rscript bench/r_super_smoother.R [REPEATS]
#
# where DIR holds the installed twopole package (scripts/test-r leaves one
# in build/r/library; scripts/bench installs one in build/r-bench).  Prints
# the median of REPEATS (default 11) timed calls of each, after one untimed
# call: the series, the same doubles as a matrix of 1,000 symbols, EMA, and
# x + 0, the floor of any function that returns a new vector of doubles.
# Then the memory each call allocates: super_smoother's is its result alone,
# 8 bytes a sample, since the samples go through one block of binary32
# values at a time.
suppressPackageStartupMessages({
    library(twopole)
    library(TTR)
})

repeats <- as.integer(commandArgs(trailingOnly = TRUE)[1L])
if (is.na(repeats)) repeats <- 11L
n <- 1e7
set.seed(1)
x <- 100 * cumprod(1 + rnorm(n, 0, 0.01))

median_seconds <- function(call) {
    call()
    times <- vapply(seq_len(repeats), function(i) system.time(call(), gcFirst = TRUE)[["elapsed"]], 0)
    median(times)
}

# Bytes an expression allocates, from R's own count of the vector heap.
allocated <- function(call) {
    gc(reset = TRUE)
    before <- sum(gc()[, 2L])
    y <- call()
    after <- sum(gc()[, 2L])
    rm(y)
    (after - before) * 1024^2
}

symbols <- matrix(x, ncol = 1000L)  # the same doubles as 1,000 series of 10,000

calls <- list(
    "twopole::super_smoother(x, 20)" = function() super_smoother(x, 20),
    "super_smoother(symbols, 20)" = function() super_smoother(symbols, 20),
    "TTR::EMA(x, 20)" = function() EMA(x, 20),
    # The floor of any function that returns a new vector of doubles: one
    # pass, and the result's 80 MB allocated and first written.
    "x + 0" = function() x + 0)
cat(sprintf("%d doubles, median of %d runs, one R session\n", n, repeats))
seconds <- c()
for (name in names(calls)) {
    seconds[[name]] <- median_seconds(calls[[name]])
    cat(sprintf("  %-32s %7.1f ms  %6.2f ns/sample  %6.1f MB allocated\n", name, 1e3 * seconds[[name]],
                1e9 * seconds[[name]] / n, allocated(calls[[name]]) / 1e6))
}
cat(sprintf("  super_smoother / EMA: %.2f\n", seconds[[1L]] / seconds[[3L]]))
