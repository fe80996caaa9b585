# The filters as TTR's moving averages: TTR calls them as maType(x, n = ...),
# by name or as a function in a list of arguments.

test_that("MACD, BBands and a list of moving averages take super_smoother through TTR itself", {
    skip_if_not_installed("TTR")
    skip_if_not_installed("xts")
    days <- as.Date("2020-01-01") + 0:299
    closes <- xts::xts(walk(300L), order.by = days)
    colnames(closes) <- "Close"

    macd <- TTR::MACD(closes, maType = "super_smoother")
    fast <- super_smoother(closes, 12)
    slow <- super_smoother(closes, 26)
    line <- 100 * (fast / slow - 1)
    expect_identical(as.numeric(macd$macd), as.numeric(line))
    expect_identical(as.numeric(macd$signal), as.numeric(super_smoother(line, 9)))

    # The list form, which TTR fills with n when the function has an n.
    mixed <- TTR::MACD(closes, maType = list(list(super_smoother), list(TTR::EMA), list(highpass, n = 5)))
    line <- 100 * (fast / TTR::EMA(closes, 26) - 1)
    expect_identical(as.numeric(mixed$macd), as.numeric(line))
    # EMA's leading NAs are skipped by the default, so the signal starts
    # where the line does.
    expect_identical(as.numeric(mixed$signal), as.numeric(highpass(line, 5)))
    expect_identical(sum(is.na(mixed$signal)), sum(is.na(line)))

    hlc <- xts::xts(cbind(High = walk(300L) + 1, Low = walk(300L) - 1, Close = walk(300L)), order.by = days)
    bands <- TTR::BBands(hlc, n = 20, maType = "super_smoother")
    typical <- xts::xts(apply(hlc, 1, mean), zoo::index(hlc))
    expect_identical(as.numeric(bands$mavg), as.numeric(super_smoother(typical, 20)))

    # Warm-up marking through TTR's own argument passing.
    warmed <- TTR::MACD(closes, maType = "super_smoother", warmup = TRUE)
    expect_equal(sum(is.na(warmed$macd)), warmup("super_smoother", 26))
})

test_that("ROC and diff no longer ruin a series: the leading NA is skipped, as EMA skips it", {
    skip_if_not_installed("TTR")
    closes <- walk(200L)
    returns <- TTR::ROC(closes)
    y <- super_smoother(returns, 10)
    expect_identical(is.na(y), is.na(TTR::EMA(returns, 1)))
    expect_identical(y[-1L], super_smoother(returns[-1L], 10))
    expect_false(anyNA(super_smoother(c(NA, diff(closes)), 10)[-1L]))
})
