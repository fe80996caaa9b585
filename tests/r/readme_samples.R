# Runs the R samples of r/README.md (its ```r blocks) in one session, in
# order, as a reader pastes them, in a folder of their own, and checks what
# they say they give:
#
#   R_LIBS=DIR Rscript tests/r/readme_samples.R r/README.md
page <- commandArgs(trailingOnly = TRUE)[[1L]]
text <- paste(readLines(page), collapse = "\n")
samples <- regmatches(text, gregexpr("```r\n.*?\n```", text))[[1L]]
if (length(samples) < 3L) stop(page, ": found ", length(samples), " R samples, not 3 or more")

folder <- tempfile("readme")
dir.create(folder)
setwd(folder)
set.seed(1)
options(xts.warn_dplyr_breaks_lag = FALSE)
for (sample in samples) {
    code <- sub("\n```$", "", sub("^```r\n", "", sample))
    for (expression in parse(text = code, keep.source = FALSE)) {
        shown <- withVisible(eval(expression, globalenv()))
        if (shown$visible) print(shown$value)
    }
}

# What the comments promise.
check <- function(ok, what) if (!isTRUE(ok)) stop(page, ": ", what, call. = FALSE)
check(inherits(smooth, "matrix") && identical(dimnames(smooth), dimnames(prices)), "the matrix keeps its dimnames")
check(identical(is.na(gappy[9:12, "BBB"]), c(FALSE, TRUE, TRUE, FALSE)), "NA where the prices were NA")
check(identical(format(step$state), "super_smoother(20)"), "the state's routine and period")
check(identical(today$y, super_smoother(c(history, 101.25), 20)[501L]), "the state continues the series")
check(identical(zoo::index(both), zoo::index(closes)), "the xts keeps its index")
check(identical(colnames(both), c("close", "SuperSmoother", "Highpass")), "merge() reads the results' names")
check(identical(ncol(sweep), 51L) && identical(colnames(sweep)[1L], "SuperSmoother.10"), "a column per period")
check(identical(sum(is.na(warm)), 42L), "the warm-up is NA")
check(identical(bar$y, gappy[500, ]), "the desk gives each symbol's value")
cat(page, ": ", length(samples), " samples ran\n", sep = "")
