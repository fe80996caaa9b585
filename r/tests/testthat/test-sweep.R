# A sweep over periods, through the library's sweep path, and warm-up
# marking: one column per period, each the filter at its period alone.

closes <- walk(3000L)

test_that("a sweep gives one column per period, named by period, the bits of each period alone", {
    for (filter in list(super_smoother, highpass)) {
        label <- if (identical(filter, highpass)) "Highpass" else "SuperSmoother"
        y <- filter(closes, n = 10:60)
        expect_identical(dim(y), c(3000L, 51L))
        expect_identical(colnames(y), paste0(label, ".", 10:60))
        for (k in c(1L, 2L, 26L, 51L)) expect_identical(y[, k], filter(closes, 9 + k), label = paste("period", 9 + k))
        expect_identical(filter(closes, c(20, 20, 5))[, 3L], filter(closes, 5))
        # One column of a matrix is one series; names become row names.
        expect_identical(unname(filter(matrix(closes), 4:5)), unname(filter(closes, 4:5)))
        named <- setNames(closes[1:5], letters[1:5])
        expect_identical(rownames(filter(named, 2:3)), letters[1:5])
    }
    # Missing values go the same way in every column.
    gappy <- replace(closes, c(1L, 2L, 700L), NA)
    for (policy in c("skip", "skip_leading", "propagate")) {
        y <- suppressWarnings(super_smoother(gappy, c(8, 30), policy))
        expect_identical(y[, 2L], suppressWarnings(super_smoother(gappy, 30, policy)), label = policy)
    }
    expect_warning(super_smoother(gappy, 5:9), "index 700", fixed = TRUE)
})

test_that("a sweep of a ts, an xts or a zoo keeps its class and index", {
    monthly <- ts(closes[1:48], start = c(2001, 1), frequency = 12)
    y <- highpass(monthly, c(6, 12))
    expect_s3_class(y, "mts")
    expect_identical(tsp(y), tsp(monthly))
    expect_identical(as.numeric(y[, 2L]), highpass(closes[1:48], 12))
    skip_if_not_installed("xts")
    daily <- xts::xts(closes[1:100], order.by = as.Date("2024-01-01") + 0:99)
    y <- super_smoother(daily, c(10, 20))
    expect_s3_class(y, "xts")
    expect_identical(zoo::index(y), zoo::index(daily))
    expect_identical(colnames(y), c("SuperSmoother.10", "SuperSmoother.20"))
    expect_identical(as.numeric(y[, 2L]), super_smoother(closes[1:100], 20))
    z <- zoo::zoo(closes[1:30], order.by = 1:30)
    expect_identical(as.numeric(highpass(z, 3:4)[, 2L]), highpass(closes[1:30], 4))
})

test_that("several periods over several series are refused", {
    expect_error(super_smoother(cbind(closes, closes), c(10, 20)),
                 "n holds 2 periods and x 2 series: a sweep over periods takes one series", fixed = TRUE)
})

test_that("warmup = TRUE, or a tolerance, puts NA over the outputs that still carry the start-up", {
    expect_identical(warmup("super_smoother", 20), 42)
    expect_identical(warmup("highpass", 100), 242)
    expect_identical(warmup(n = 20, tol = 1e-3), warmup("highpass", 20))
    expect_gt(warmup(n = 20, tol = 1e-6), warmup(n = 20))
    expect_error(warmup(n = 0), "n must be positive for a warm-up, not 0", fixed = TRUE)
    expect_error(warmup(n = 20, tol = 1), "tol must be a number between 0 and 1 (both excluded), not 1", fixed = TRUE)
    for (filter in list(super_smoother, highpass)) {
        plain <- filter(closes, 20)
        y <- filter(closes, 20, warmup = TRUE)
        expect_identical(which(is.na(y)), seq_len(42L))
        expect_identical(y[43:3000], plain[43:3000])
        expect_identical(sum(is.na(filter(closes, 20, warmup = 1e-6))), as.integer(warmup(n = 20, tol = 1e-6)))
        # From each series' first value, and per period in a sweep.
        y <- filter(c(NA, NA, closes), 20, warmup = TRUE)
        expect_identical(which(is.na(y)), seq_len(44L))
        swept <- filter(closes, c(10, 20), warmup = TRUE)
        expect_identical(colSums(is.na(swept)), setNames(c(warmup(n = 10), 42), colnames(swept)))
        # Under skip the warm-up counts the samples taken.
        gappy <- replace(closes, 5L, NA)
        expect_identical(which(is.na(filter(gappy, 20, "skip", warmup = TRUE))), seq_len(43L))
    }
    expect_error(super_smoother(closes, 20, warmup = 2),
                 "warmup must be TRUE, FALSE or a tolerance between 0 and 1 (both excluded), not 2", fixed = TRUE)
    expect_error(super_smoother(closes, 0, warmup = TRUE), "warmup needs a positive n", fixed = TRUE)
})
