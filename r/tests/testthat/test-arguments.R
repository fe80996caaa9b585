# Faults in the arguments stop on the user's own call, with a message that
# names the argument and shows the value given.

test_that("n is one whole number in the signed 32-bit range, or several for a sweep", {
    one <- "n must be one whole number (or several, for a sweep over periods), not "
    bad <- list(
        list("20", paste0(one, '"20"')),
        list(NA, paste0(one, "NA")),
        list(NA_real_, paste0(one, "NA_real_")),
        list(2.5, paste0(one, "2.5")),
        list(numeric(), paste0(one, "numeric(0)")),
        list(Inf, paste0(one, "Inf")),
        list(TRUE, paste0(one, "TRUE")),
        list(list(20), paste0(one, "list(20)")),
        list(c(10, 20.5), "n must be whole numbers, not 20.5 (its value 2)"),
        list(3e9, "n must be whole numbers from -2147483648 to 2147483647, not 3e+09"),
        list(-2147483649, "n must be whole numbers from -2147483648 to 2147483647, not -2147483649"))
    for (case in bad) {
        expect_error(super_smoother(1:10, case[[1L]]), case[[2L]], fixed = TRUE)
        expect_error(highpass(1:10, case[[1L]]), case[[2L]], fixed = TRUE)
    }
    expect_error(twopole_state("highpass", c(10, 20)), "n must be one whole number, not c(10, 20)", fixed = TRUE)
    expect_error(twopole_state("highpass", 2.5), "n must be one whole number, not 2.5", fixed = TRUE)
    expect_error(super_smoother(1:10), "n, the period, must be given", fixed = TRUE)
    expect_error(twopole_state("highpass"), "n, the period, must be given", fixed = TRUE)
    # Every 32-bit period is the module's to take, 0 and negative ones too.
    for (n in list(20L, 20, 0, -5, 2147483647, -2147483648)) expect_length(highpass(c(1, 2, 4), n), 3L)
    expect_identical(super_smoother(c(1, 2, 4), 20L), super_smoother(c(1, 2, 4), 20))
    expect_identical(as.raw(twopole_state("highpass", -2147483648))[9:12], as.raw(c(0, 0, 0, 0x80)))
})

test_that("a period that arithmetic left a hair from whole is shown in full, with round() suggested", {
    expect_error(super_smoother(1:10, 0.07 * 100), "not 7.0000000000000009 (round(n) gives 7)", fixed = TRUE)
    expect_error(twopole_state(n = 0.07 * 100), "not 7.0000000000000009 (round(n) gives 7)", fixed = TRUE)
    expect_identical(super_smoother(1:10, round(0.07 * 100)), super_smoother(1:10, 7))
})

test_that("n is the period's name, as in TTR, and period its other name", {
    x <- walk(50L)
    expect_identical(super_smoother(x, n = 20), super_smoother(x, 20))
    expect_identical(super_smoother(x, period = 20), super_smoother(x, 20))
    expect_identical(highpass(x, n = 10, nan = "skip"), highpass(x, 10, "skip"))
    # n = no longer reaches nan by partial matching, and nan stays third.
    expect_identical(highpass(x, 3, "propagate"), highpass(x, n = 3, nan = "propagate"))
    expect_error(super_smoother(x, 10, period = 20), "give the period once, as n (period is its other name), not both",
                 fixed = TRUE)
    expect_identical(twopole_state("highpass", n = 5), twopole_state("highpass", period = 5))
    expect_identical(warmup("highpass", n = 20), warmup("highpass", period = 20))
})

test_that("nan is one of the policies offered", {
    for (value in list("drop", NA, 1, c("skip", "propagate"), "SKIP")) {
        expect_error(super_smoother(1:10, 3, nan = value),
                     paste0('nan must be "skip_leading", "propagate", "skip", not ', deparse(value)), fixed = TRUE)
    }
    expect_error(twopole_state(n = 3, nan = "skip_leading"), 'nan must be "propagate", "skip", not "skip_leading"',
                 fixed = TRUE)
    gappy <- c(NA, 1, NA, 3, 4)
    expect_identical(suppressWarnings(super_smoother(gappy, 3, nan = c("skip_leading", "propagate", "skip"))),
                     suppressWarnings(super_smoother(gappy, 3)))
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
    expect_identical(format(twopole_state(n = 20)), "super_smoother(20)")
    for (value in list("SuperSmoother", "ema", NA, 2)) {
        expect_error(twopole_state(value, 20), paste0('routine must be "super_smoother" or "highpass", not ',
                                                      deparse(value)), fixed = TRUE)
    }
})

test_that("an xts or zoo object holds numbers", {
    skip_if_not_installed("zoo")
    expect_error(super_smoother(zoo::zoo(c("1.5", "2")), 3), "x, a zoo object, must hold numbers, not character data",
                 fixed = TRUE)
    expect_error(advance(twopole_state(n = 3), zoo::zoo(c(TRUE, FALSE))),
                 "x, a zoo object, must hold numbers, not logical data", fixed = TRUE)
})

test_that("errors and warnings name the user's call, whether R or the library's glue raises them", {
    call_of <- function(expr) tryCatch(expr, error = conditionCall, warning = conditionCall)
    x <- walk(20L)
    bad <- structure(as.raw(twopole_state(n = 3))[1:63], class = "twopole_state")
    cases <- list(
        list(call_of(super_smoother(x, 0.5)), quote(super_smoother(x, 0.5))),
        list(call_of(highpass(x, 3, nan = "drop")), quote(highpass(x, 3, nan = "drop"))),
        list(call_of(super_smoother(cbind(x, x), 10:11)), quote(super_smoother(cbind(x, x), 10:11))),
        list(call_of(advance(bad, 1)), quote(advance(bad, 1))),
        list(call_of(advance(list(bad), 1)), quote(advance(list(bad), 1))),
        list(call_of(twopole_state("ema", 3)), quote(twopole_state("ema", 3))),
        list(call_of(as_twopole_state(as.raw(bad))), quote(as_twopole_state(as.raw(bad)))),
        list(call_of(warmup("highpass", 0)), quote(warmup("highpass", 0))),
        list(call_of(super_smoother(c(1, NA, 3, 4), 3)), quote(super_smoother(c(1, NA, 3, 4), 3))))
    for (case in cases) expect_identical(case[[1L]], case[[2L]])
})
