# Each kind of series R users hold gives the same bits as a plain vector,
# and comes back as what it was: dim and dimnames, tsp, an xts or zoo index.

closes <- walk(300L)

test_that("vectors, integers and names", {
    expect_identical(float_bits(super_smoother(closes, 20)), float_bits(super_smoother(as.double(closes), 20)))
    whole <- round(closes)
    expect_identical(super_smoother(as.integer(whole), 20), super_smoother(whole, 20))
    expect_identical(highpass(as.integer(whole), 48L), highpass(whole, 48))
    named <- setNames(closes[1:5], letters[1:5])
    expect_identical(names(highpass(named, 3)), letters[1:5])
    expect_identical(super_smoother(numeric(), 20), numeric())
    expect_identical(highpass(integer(), 20), numeric())
    # Doubles that hold binary32 values: what the module stored, exactly.
    y <- super_smoother(closes, 20)
    expect_identical(floats_from_bits(float_bits(y)), y)
    expect_identical(super_smoother(closes[1:2], 20), floats_from_bits(float_bits(closes[1:2])))
})

test_that("a matrix is one series a column, in blocks of rows that cross the module's calls", {
    for (rows in c(1L, 2L, 7L, 40000L)) {
        panel <- matrix(unlist(lapply(1:3, function(k) walk(rows, seed = k))), nrow = rows)
        dimnames(panel) <- list(NULL, c("AAA", "BBB", "CCC"))
        for (filter in list(super_smoother, highpass)) {
            y <- filter(panel, 14)
            expect_identical(dim(y), dim(panel))
            expect_identical(dimnames(y), dimnames(panel))
            for (k in 1:3) expect_identical(unname(y[, k]), filter(unname(panel[, k]), 14), label = paste(rows, "rows"))
        }
    }
    # Columns go through in groups, each group through blocks of rows: a
    # last group of fewer columns, and blocks that end inside the series.
    wide <- matrix(walk(5L * 40001L), nrow = 5L)
    y <- highpass(wide, 3)
    for (k in c(1L, 39999L, 40001L)) expect_identical(y[, k], highpass(wide[, k], 3), label = paste("column", k))
    panel <- matrix(walk(1100L * 70L), nrow = 1100L)
    panel[c(1L, 1024L, 1025L), 69L] <- NA
    for (policy in c("propagate", "skip")) {
        y <- super_smoother(panel, 9, nan = policy)
        for (k in seq_len(ncol(panel))) {
            expect_identical(y[, k], super_smoother(panel[, k], 9, nan = policy), label = paste(policy, "column", k))
        }
    }
    expect_identical(dim(super_smoother(matrix(numeric(), 0L, 4L), 3)), c(0L, 4L))
    cube <- array(closes[1:24], c(4L, 3L, 2L))
    expect_identical(super_smoother(cube, 3)[, 2L, 2L], super_smoother(cube[, 2L, 2L], 3))
})

test_that("a ts keeps its tsp and class, and an mts its columns", {
    monthly <- ts(closes[1:48], start = c(2001, 1), frequency = 12)
    y <- super_smoother(monthly, 12)
    expect_s3_class(y, "ts")
    expect_identical(tsp(y), tsp(monthly))
    expect_identical(as.numeric(y), super_smoother(closes[1:48], 12))
    both <- ts(cbind(a = closes[1:48], b = rev(closes[1:48])), start = 2001, frequency = 4)
    y <- highpass(both, 6)
    expect_identical(class(y), class(both))
    expect_identical(tsp(y), tsp(both))
    expect_identical(colnames(y), c("a", "b"))
    expect_identical(as.numeric(y[, "b"]), highpass(rev(closes[1:48]), 6))
})

test_that("xts keeps its class, index and column names; one column is named as TTR names it", {
    skip_if_not_installed("xts")
    days <- as.Date("2024-01-01") + 0:299
    panel <- xts::xts(cbind(AAA.Close = closes, BBB.Close = rev(closes)), order.by = days)
    y <- super_smoother(panel, 20, nan = "skip")
    expect_s3_class(y, "xts")
    expect_identical(zoo::index(y), zoo::index(panel))
    expect_identical(colnames(y), c("AAA.Close", "BBB.Close"))
    expect_identical(as.numeric(y$AAA.Close), super_smoother(closes, 20))
    one <- highpass(panel$AAA.Close, 48)
    expect_identical(zoo::index(one), zoo::index(panel))
    expect_identical(as.numeric(one), highpass(closes, 48))
    expect_identical(colnames(one), "Highpass")
    expect_identical(colnames(super_smoother(panel[, 1L], 20)), "SuperSmoother")
    expect_identical(colnames(merge(panel[, 1L], super_smoother(panel[, 1L], 20))), c("AAA.Close", "SuperSmoother"))
    integers <- xts::xts(1:10, order.by = days[1:10])
    expect_identical(as.numeric(highpass(integers, 3)), highpass(as.double(1:10), 3))
})

test_that("a series of bars is refused with a message that names Cl(), never filtered with its volume", {
    skip_if_not_installed("xts")
    days <- as.Date("2024-01-01") + 0:9
    bars <- xts::xts(cbind(X.Open = 1:10, X.High = 2:11, X.Low = 0:9, X.Close = 1:10, X.Volume = 1e6 + 1:10),
                     order.by = days)
    expect_error(super_smoother(bars, 3), paste0("x is a series of bars (columns X.Open, X.High, X.Low, X.Close, ",
                 "X.Volume), not one series a column: filter one of them, such as its close with quantmod's Cl(), ",
                 'super_smoother(Cl(x), n), or x[, "X.Close"]'), fixed = TRUE)
    expect_error(highpass(bars[, c("X.Close", "X.Volume")], 3), "highpass(Cl(x), n)", fixed = TRUE)
    expect_error(highpass(as.matrix(bars), 3), "x is a series of bars", fixed = TRUE)
    expect_identical(as.numeric(highpass(bars[, "X.Close"], 3)), highpass(as.double(1:10), 3))
    skip_if_not_installed("quantmod")
    expect_identical(as.numeric(super_smoother(quantmod::Cl(bars), 3)), super_smoother(as.double(1:10), 3))
})

test_that("a compact sequence is read in regions, never expanded", {
    inspect <- function(x) paste(capture.output(.Internal(inspect(x))), collapse = " ")
    # Plain copies of the same values, made apart from the sequences.
    plain <- function(from, to) {
        v <- seq(from, to)
        v[1L] <- v[1L]
        v
    }
    sequences <- list(list(1:200000, plain(1L, 200000L)),
                      list(2147483648:2147683647, plain(2147483648, 2147683647)))
    for (case in sequences) {
        x <- case[[1L]]
        if (!grepl("compact", inspect(x))) next  # an R without compact sequences
        expect_identical(super_smoother(x, 20), super_smoother(case[[2L]], 20))
        expect_identical(highpass(x, 9, "skip"), highpass(case[[2L]], 9, "skip"))
        expect_identical(super_smoother(x, 5:6), super_smoother(case[[2L]], 5:6))
        expect_false(grepl("expanded", inspect(x)))
    }
})

test_that("zoo keeps its index, as a vector and as a matrix", {
    skip_if_not_installed("zoo")
    z <- zoo::zoo(closes[1:30], order.by = 101:130)
    y <- super_smoother(z, 10)
    expect_s3_class(y, "zoo")
    expect_identical(zoo::index(y), 101:130)
    expect_identical(as.numeric(y), super_smoother(closes[1:30], 10))
    m <- zoo::zoo(cbind(x = closes[1:30], y = closes[31:60]), order.by = 1:30)
    expect_identical(colnames(highpass(m, 5)), c("x", "y"))
    expect_identical(as.numeric(highpass(m, 5)[, "y"]), highpass(closes[31:60], 5))
})
