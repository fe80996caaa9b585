# Missing values.  "propagate" and "skip" are the library's policies, as in
# Python and JavaScript: one NaN makes every later output NaN, or each
# missing sample leaves its place missing and the rest is filtered as if it
# were not there.  The filters' default, "skip_leading", skips a series'
# leading missing samples (as TTR does) and propagates after its first
# value.  NA and NaN are the same to the arithmetic; NA is reported as NA
# wherever the output is NaN and the sample was NA.

gappy <- walk(60L)
gappy[c(1L, 9L, 10L, 31L)] <- NA
gappy[c(2L, 40L)] <- NaN

test_that("skip filters the samples that are there and leaves NA and NaN in their places", {
    present <- !is.na(gappy)
    for (filter in list(super_smoother, highpass)) {
        y <- filter(gappy, 10, nan = "skip")
        expect_identical(is_r_na(y), is_r_na(gappy))
        expect_identical(is.nan(y), is.nan(gappy))
        expect_identical(float_bits(y[present]), float_bits(filter(gappy[present], 10)))
        # The same in a matrix's column and through a live state.
        expect_identical(filter(cbind(gappy, 1), 10, nan = "skip")[, 1L], y)
        expect_identical(advance(twopole_state(if (identical(filter, highpass)) "highpass" else "super_smoother",
                                               10, "skip"), gappy)$y, y)
    }
    ints <- c(5L, NA, 7L, 9L, NA, 4L)
    y <- highpass(ints, 3, nan = "skip")
    expect_identical(is_r_na(y), is.na(ints))
    expect_identical(y[!is.na(ints)], highpass(as.double(ints[!is.na(ints)]), 3))
})

test_that("propagate makes every output NaN from the first missing sample on", {
    x <- walk(20L)
    x[6L] <- NA
    x[12L] <- NaN
    for (filter in list(super_smoother, highpass)) {
        y <- filter(x, 5, nan = "propagate")
        expect_identical(y[1:5], filter(x[1:5], 5))
        expect_true(all(is.na(y[6:20])))
        expect_identical(which(is_r_na(y)), 6L)
    }
    expect_identical(super_smoother(c(1, NaN), 3, nan = "propagate"), c(1, NaN))
})

test_that("NA and NaN give the same numbers, and NA is only the class of a NaN output", {
    # The library's bits for NaN NaN 1 2 3: Highpass's seeds are 0 whatever
    # the samples, SuperSmoother's are copies of them.
    for (missing in list(NA, NaN)) {
        x <- c(missing, missing, 1, 2, 3)
        hp <- highpass(x, 3, "propagate")
        expect_identical(hp[1:2], c(0, 0))
        expect_true(all(is.nan(hp[3:5])))
        ss <- super_smoother(x, 3, "propagate")
        expect_identical(is_r_na(ss), c(TRUE, TRUE, FALSE, FALSE, FALSE) & is.na(missing) & !is.nan(missing))
        expect_true(all(is.na(ss)))
    }
    # Wherever the output is a number, NA and NaN inputs give the same bits,
    # under every policy; where it is not, NA is reported where the sample
    # was NA.
    x <- walk(40L)
    places <- c(1L, 2L, 5L, 17L, 18L, 33L)
    with_na <- replace(x, places, NA)
    with_nan <- replace(x, places, NaN)
    for (policy in c("propagate", "skip", "skip_leading")) for (filter in list(super_smoother, highpass)) {
        a <- suppressWarnings(filter(with_na, 7, policy))
        b <- suppressWarnings(filter(with_nan, 7, policy))
        expect_identical(is.na(a), is.na(b), label = policy)
        expect_identical(float_bits(a[!is.na(a)]), float_bits(b[!is.na(b)]), label = policy)
        expect_false(any(is_r_na(b)))
        expect_identical(which(is_r_na(a)), intersect(which(is.nan(b)), places), label = policy)
    }
})

test_that("skip_leading gives each series from its first value, with NA over the leading gap", {
    closes <- walk(80L)
    returns <- c(NA, diff(closes))
    for (filter in list(super_smoother, highpass)) {
        y <- filter(returns, 10)
        expect_identical(y[1L], NA_real_)
        expect_identical(y[-1L], filter(returns[-1L], 10))
        # NaN keeps its class, as the library's skip gives it back.
        expect_identical(is.nan(filter(c(NaN, NA, 1, 2), 3)), c(TRUE, FALSE, FALSE, FALSE))
        # Each column of a matrix from its own first value; a column of
        # nothing but missing values stays missing.
        panel <- cbind(a = closes, b = c(rep(NA, 30L), closes[31:80]), c = returns, d = NA_real_)
        y <- filter(panel, 12)
        expect_identical(y[, "a"], filter(closes, 12))
        expect_identical(y[31:80, "b"], filter(closes[31:80], 12))
        expect_true(all(is_r_na(y[1:30, "b"])))
        expect_identical(y[, "c"], filter(returns, 12))
        expect_true(all(is_r_na(y[, "d"])))
        expect_silent(filter(panel, 12))
    }
    # A state continues what skip gives: the leading gap skipped.
    expect_identical(super_smoother(returns, 10), advance(twopole_state(n = 10, nan = "skip"), returns)$y)
})

test_that("skip_leading warns once, naming the index, when an inner missing value ends the numbers", {
    x <- walk(30L)
    x[c(1L, 12L, 20L)] <- NA
    expect_warning(y <- super_smoother(x, 5),
                   "x has a missing value at index 12: every later output is NaN. nan = \"skip\" filters past",
                   fixed = TRUE)
    expect_identical(y, suppressWarnings(c(NA, super_smoother(x[-1L], 5, "propagate"))))
    expect_warning(highpass(cbind(walk(30L), x), 5), "at row 12 of column 2", fixed = TRUE)
    # A missing last sample ends nothing; propagate and skip never warn.
    expect_silent(super_smoother(c(NA, 1, 2, 3, NA), 3))
    expect_silent(super_smoother(x, 5, "propagate"))
    expect_silent(super_smoother(x, 5, "skip"))
    warnings <- 0L
    withCallingHandlers(highpass(x, 5), warning = function(w) {
        warnings <<- warnings + 1L
        invokeRestart("muffleWarning")
    })
    expect_identical(warnings, 1L)
})

test_that("infinities are values, not missing", {
    y <- super_smoother(c(1, Inf, 2, 3), 3, nan = "skip")
    expect_identical(y[1:2], c(1, Inf))
    # The infinity feeds back: +Inf, then Inf - Inf.
    expect_identical(y[3], Inf)
    expect_true(is.nan(y[4]))
    expect_false(any(is_r_na(y)))
})
