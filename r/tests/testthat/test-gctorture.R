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
        many <- advance(list(state, step$state), panel)
        list(super_smoother(series, 3, "skip"), highpass(panel, 2, "propagate"), super_smoother(1:5, 2), step$y,
             as.raw(step$state), capture.output(print(step$state)),
             tryCatch(as_twopole_state(bad), error = conditionMessage),
             super_smoother(series, 2:4, "skip", warmup = TRUE), suppressWarnings(highpass(series, 3)), many$y,
             lapply(many$state, as.raw), capture.output(print(list(structure(bad, class = "twopole_state")))),
             twopole_state_info(state), warmup(n = 20))
    }
    expected <- run()
    gctorture(TRUE)
    tortured <- tryCatch(run(), finally = gctorture(FALSE))
    expect_identical(tortured, expected)
})
