# The R package's speed, in one R session:
#
#   R_LIBS=DIR Rscript bench/r_super_smoother.R [REPEATS]
#
# where DIR holds the installed twopole package (scripts/test-r leaves one
# in build/r/library; scripts/bench installs one in build/r-bench).  Each
# figure is the best of REPEATS (default 5) timed runs after one untimed
# run, the calls compared taking turns, so that a moment of load from other
# work on the machine falls on one run of one call rather than on all of
# one call's:
#   1. super_smoother(x, n = 20) on 1e7 doubles against TTR::EMA(x, 20), a
#      simpler recursion, with x + 0 (the floor of any function that returns
#      a new vector) and the same doubles as 1,000 symbols of 10,000; and the
#      peak of R's heap during each call, measured the same way for all;
#   2. 1,000 symbols' live states advanced by one new bar, in one call;
#   3. a sweep over 50 periods against 50 separate calls that keep their
#      results, as a user who wants them all does (lapply).
suppressPackageStartupMessages({
    library(twopole)
    library(TTR)
})

repeats <- as.integer(commandArgs(trailingOnly = TRUE)[1L])
if (is.na(repeats)) repeats <- 5L

# The best time of each call, the calls taking turns.
best_of <- function(calls, times = 1L) {
    for (call in calls) call()
    best <- rep(Inf, length(calls))
    for (round in seq_len(repeats)) {
        for (k in seq_along(calls)) {
            seconds <- system.time(for (i in seq_len(times)) calls[[k]](), gcFirst = TRUE)[["elapsed"]]
            best[k] <- min(best[k], seconds / times)
        }
    }
    setNames(best, names(calls))
}

# The most of R's heap (vectors and cells) that a call holds at once, above
# what was held before it, from R's own count.
peak_mb <- function(call) {
    before <- sum(gc(reset = TRUE)[, 2L])
    y <- call()
    peak <- sum(gc()[, 6L])
    rm(y)
    peak - before
}

n <- 1e7
set.seed(1)
x <- 100 * cumprod(1 + rnorm(n, 0, 0.01))
symbols <- matrix(x, ncol = 1000L)

calls <- list(
    "super_smoother(x, n = 20)" = function() super_smoother(x, n = 20),
    "super_smoother(symbols, 20)" = function() super_smoother(symbols, 20),
    "TTR::EMA(x, 20)" = function() EMA(x, 20),
    "x + 0" = function() x + 0)
seconds <- best_of(calls)
cat(sprintf("1. %g doubles, best of %d, one R session\n", n, repeats))
for (name in names(calls)) {
    cat(sprintf("  %-30s %7.1f ms  %6.2f ns/sample  peak heap %6.1f MB\n", name, 1e3 * seconds[[name]],
                1e9 * seconds[[name]] / n, peak_mb(calls[[name]])))
}
cat(sprintf("  super_smoother / EMA: %.2f\n", seconds[[1L]] / seconds[[3L]]))

desk <- advance(rep(list(twopole_state("super_smoother", n = 20)), 1000L), matrix(x[1:500000], ncol = 1000L))$state
bar <- x[1:1000] + 0.25
live <- best_of(list(bar = function() advance(desk, bar)), times = 100L)
cat(sprintf("2. 1,000 symbols advanced by one bar: %.0f us a call, %.3f us a symbol\n", 1e6 * live, 1e3 * live))

for (length in c(2e4, 1e5)) {
    y <- x[seq_len(length)]
    sweep <- best_of(list(sweep = function() super_smoother(y, n = 11:60),
                          separate = function() lapply(11:60, function(p) super_smoother(y, n = p))),
                     times = max(1L, as.integer(2e5 / length)))
    cat(sprintf("3. sweep over 50 periods of %g samples: %.2f ms, 50 separate calls %.2f ms, ratio %.2f\n", length,
                1e3 * sweep[[1L]], 1e3 * sweep[[2L]], sweep[[1L]] / sweep[[2L]]))
}
