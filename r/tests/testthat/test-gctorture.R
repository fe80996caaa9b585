# Every native entry point under gctorture, on small cases: a collection at
# each allocation finds any R object the C code forgot to protect.  The
# cases are small enough that this takes a few seconds.

test_that("the entry points protect what they allocate", {
    series <- c(1, NA, 3, 4.5, NaN, 6, 7.25)
    panel <- matrix(c(series, rev(series)), ncol = 2L, dimnames = list(NULL, c("a", "b")))
    bad <- as.raw(twopole_state("highpass", 3))[1:63]
    run <- function() {
        state <- twopole_state("highpass", 3, "skip")
        step <- advance(state, series)
        list(super_smoother(series, 3, "skip"), highpass(panel, 2), super_smoother(1:5, 2), step$y,
             as.raw(step$state), capture.output(print(step$state)),
             tryCatch(as_twopole_state(bad), error = conditionMessage))
    }
    expected <- run()
    gctorture(TRUE)
    tortured <- tryCatch(run(), finally = gctorture(FALSE))
    expect_identical(tortured, expected)
})
