# Faults in the arguments stop with a message that names the argument and
# shows the value given.

test_that("period is one whole number in the signed 32-bit range", {
    bad <- list(
        list("20", 'period must be one whole number, not "20"'),
        list(NA, "period must be one whole number, not NA"),
        list(NA_real_, "period must be one whole number, not NA_real_"),
        list(2.5, "period must be one whole number, not 2.5"),
        list(c(10, 20), "period must be one whole number, not c(10, 20)"),
        list(numeric(), "period must be one whole number, not numeric(0)"),
        list(Inf, "period must be one whole number, not Inf"),
        list(TRUE, "period must be one whole number, not TRUE"),
        list(list(20), "period must be one whole number, not list(20)"),
        list(3e9, "period must be a whole number from -2147483648 to 2147483647, not 3e+09"),
        list(-2147483649, "period must be a whole number from -2147483648 to 2147483647, not -2147483649"))
    for (case in bad) {
        expect_error(super_smoother(1:10, case[[1L]]), case[[2L]], fixed = TRUE)
        expect_error(highpass(1:10, case[[1L]]), case[[2L]], fixed = TRUE)
        expect_error(twopole_state("highpass", case[[1L]]), case[[2L]], fixed = TRUE)
    }
    expect_error(super_smoother(1:10), "period")
    expect_error(twopole_state("highpass"), "period must be given")
    # Every 32-bit period is the module's to take, 0 and negative ones too.
    for (period in list(20L, 20, 0, -5, 2147483647, -2147483648)) expect_length(highpass(c(1, 2, 4), period), 3L)
    expect_identical(super_smoother(c(1, 2, 4), 20L), super_smoother(c(1, 2, 4), 20))
    expect_identical(as.raw(twopole_state("highpass", -2147483648))[9:12], as.raw(c(0, 0, 0, 0x80)))
})

test_that("nan is \"propagate\" or \"skip\"", {
    for (value in list("drop", NA, 1, c("skip", "propagate"), "SKIP")) {
        expect_error(super_smoother(1:10, 3, nan = value),
                     paste0('nan must be "propagate" or "skip", not ', deparse(value)), fixed = TRUE)
    }
    expect_identical(super_smoother(c(1, NA, 3, 4), 3, nan = c("propagate", "skip")), super_smoother(c(1, NA, 3, 4), 3))
})

test_that("x holds numbers", {
    expect_error(super_smoother(c("1.5", "2"), 3), 'not character data: c("1.5", "2")', fixed = TRUE)
    expect_error(highpass(TRUE, 3), "not logical data: TRUE", fixed = TRUE)
    expect_error(highpass(list(1, 2), 3), "not list data: list(1, 2)", fixed = TRUE)
    expect_error(highpass(factor(c("a", "b")), 3), "not a factor object", fixed = TRUE)
    expect_error(highpass(data.frame(a = 1:3), 3), "not a data.frame object", fixed = TRUE)
    expect_error(highpass(1i, 3), "not complex data", fixed = TRUE)
    expect_error(highpass(Sys.Date(), 3), "not a Date object", fixed = TRUE)
    expect_error(super_smoother(NULL, 3), "not NULL data", fixed = TRUE)
})

test_that("routine is \"super_smoother\" or \"highpass\"", {
    expect_identical(format(twopole_state(period = 20)), "super_smoother(20)")
    for (value in list("SuperSmoother", "ema", NA, 2)) {
        expect_error(twopole_state(value, 20), paste0('routine must be "super_smoother" or "highpass", not ',
                                                      deparse(value)), fixed = TRUE)
    }
})

test_that("an xts or zoo object holds numbers", {
    skip_if_not_installed("zoo")
    expect_error(super_smoother(zoo::zoo(c("1.5", "2")), 3), "x, a zoo object, must hold numbers, not character data",
                 fixed = TRUE)
    expect_error(advance(twopole_state(period = 3), zoo::zoo(c(TRUE, FALSE))),
                 "x, a zoo object, must hold numbers, not logical data", fixed = TRUE)
})
