# Missing values, as the other bindings treat them: "propagate" lets one
# NaN make every later output NaN, "skip" leaves each missing sample's place
# missing and filters the rest as if it were not there.  NA comes back as NA
# (binary32 has no room for its mark), and is.na() holds wherever the
# result is not a number.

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

test_that("propagate makes every output NaN from the first missing sample on, and keeps NA where it was", {
    x <- walk(20L)
    x[6L] <- NA
    x[12L] <- NaN
    for (filter in list(super_smoother, highpass)) {
        y <- filter(x, 5)
        expect_identical(y[1:5], filter(x[1:5], 5))
        expect_true(all(is.na(y[6:20])))
        expect_identical(which(is_r_na(y)), 6L)
    }
    # SuperSmoother's seeds are copies of the samples: a missing first one
    # reaches every output after the second.
    seeded <- super_smoother(c(NA, 2, 3, 4), 3)
    expect_identical(is_r_na(seeded), c(TRUE, FALSE, FALSE, FALSE))
    expect_identical(is.na(seeded), c(TRUE, FALSE, TRUE, TRUE))
    expect_identical(super_smoother(c(1, NaN), 3), c(1, NaN))
})

test_that("infinities are values, not missing", {
    y <- super_smoother(c(1, Inf, 2, 3), 3, nan = "skip")
    expect_identical(y[1:2], c(1, Inf))
    # The infinity feeds back: +Inf, then Inf - Inf.
    expect_identical(y[3], Inf)
    expect_true(is.nan(y[4]))
    expect_false(any(is_r_na(y)))
})
