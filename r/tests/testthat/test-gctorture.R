# Every native entry point under gctorture, on small cases: a collection at
# each allocation finds any R object the C code forgot to protect.  The
# entry points are called directly, with the arguments the R functions give
# them, so that the seconds go to the native code rather than to R's own;
# none of them warns (R's warning machinery, under gctorture and beside
# testthat's handlers, takes minutes).

test_that("the entry points protect what they allocate", {
    native <- function(name) get(name, envir = asNamespace("twopole"))
    filter <- native("twopole_r_filter")
    call <- quote(super_smoother(x, n))
    series <- c(NA, 1, 3, 4.5, NaN, 6, 7.25)
    panel <- matrix(c(series, rev(series)), ncol = 2L, dimnames = list(NULL, c("a", "b")))
    late <- cbind(c(NA, 1, 2, 3, 4, 5), c(NA, NA, NA, 2, 4, 3), NA)
    start <- native("twopole_r_start")
    bad <- as.raw(twopole_state("highpass", 3))[1:63]
    run <- function() {
        state <- .Call(start, call, 1L, 3, 1L)
        step <- .Call(native("twopole_r_advance"), call, state, series)
        many <- .Call(native("twopole_r_advance_many"), call, list(as_state(state), as_state(step[[2L]])), panel, 7)
        list(.Call(filter, call, series, 2L, 3, 1L, 7, 0),                # skip
             .Call(filter, call, panel, 1L, 2, 0L, 7, 0),                 # propagate, many series
             .Call(filter, call, late, 1L, 3, 2L, 6, 0),                  # skip_leading, columns apart
             .Call(filter, call, late[, 2L], 2L, c(2, 3, 4), 2L, 6, 1e-3), # a sweep with its warm-up
             .Call(filter, call, 1:5, 2L, 2, 0L, 5, 0),
             step, many,
             .Call(native("twopole_r_describe"), step[[2L]]), .Call(native("twopole_r_describe"), bad),
             tryCatch(.Call(native("twopole_r_check_state"), call, bad), error = conditionMessage),
             .Call(native("twopole_r_warmup"), 2L, 20, 1e-3))
    }
    as_state <- function(bytes) structure(bytes, class = "twopole_state")
    # Called first until R's byte-compiler has compiled it: compiling under
    # gctorture takes a minute.
    expected <- run()
    for (i in 1:2) run()
    gctorture(TRUE)
    tortured <- tryCatch(run(), finally = gctorture(FALSE))
    expect_identical(tortured, expected)
})
