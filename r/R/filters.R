# The filters over whole series: vectors, matrices of symbols, ts, xts and
# zoo objects, one period or a sweep over several.

result_names <- c("Highpass", "SuperSmoother")

# One routine over every series of `x`: the series run along the first
# dimension (a vector is one series, a matrix one series a column), and the
# result keeps every attribute of `x` (names, dim and dimnames, tsp and
# class, an xts or zoo index).  The native code reads only the values of
# `x`, never its attributes, so `x` goes to it as it is: no copy is made
# beyond the one rounding to binary32 on the way in and one widening out.
filtered <- function(x, routine, n, nan, warmup, call, name) {
    check_samples(x, call)
    periods <- check_periods(n, call)
    policy <- check_nan(nan, call, c("skip_leading", "propagate", "skip"))
    tolerance <- check_warmup(warmup, call)
    check_not_bars(x, call, name)
    length <- if (is.null(dim(x))) length(x) else dim(x)[1L]
    y <- .Call(twopole_r_filter, call, x, routine, periods, policy, as.double(length), tolerance)
    label <- result_names[[routine]]
    if (length(periods) > 1L) return(swept(y, x, length, paste(label, periods, sep = ".")))
    attributes(y) <- attributes(x)
    # A one-column xts or zoo result is named as TTR names its moving
    # averages, so that merge() with the prices reads "SuperSmoother", not
    # "close.1".
    if (inherits(x, "zoo") && length(dim(x)) == 2L && dim(x)[2L] == 1L) {
        attr(y, "dimnames") <- list(dimnames(unclass(x))[[1L]], label)
    }
    y
}

# A sweep's outputs, one column per period, as the class of its one series:
# a matrix for a vector or a matrix, an mts for a ts, a several-column xts
# or zoo object for one of them.
swept <- function(y, x, length, columns) {
    kept <- attributes(x)
    rows <- if (is.null(dim(x))) names(x) else rownames(x)
    kept$names <- NULL
    kept$dim <- c(as.integer(length), length(columns))
    kept$dimnames <- list(rows, columns)
    if (inherits(x, "ts") && !inherits(x, "mts")) kept$class <- c("mts", "ts", "matrix", "array")
    attributes(y) <- kept
    y
}

super_smoother <- function(x, n, nan = c("skip_leading", "propagate", "skip"), warmup = FALSE, period) {
    call <- sys.call()
    filtered(x, 2L, period_argument(n, period, call), nan, warmup, call, "super_smoother")
}

highpass <- function(x, n, nan = c("skip_leading", "propagate", "skip"), warmup = FALSE, period) {
    call <- sys.call()
    filtered(x, 1L, period_argument(n, period, call), nan, warmup, call, "highpass")
}

# How many leading outputs still carry more than `tol` of the start-up
# transient: the library's count, the same as Python's and JavaScript's.
warmup <- function(routine = c("super_smoother", "highpass"), n, tol = 1e-3, period) {
    call <- sys.call()
    id <- check_routine(routine, call)
    n <- check_periods(period_argument(n, period, call), call, several = FALSE)
    if (!(is.numeric(tol) && !is.object(tol) && length(tol) == 1L && !is.na(tol) && tol > 0 && tol < 1)) {
        fail(call, "tol must be a number between 0 and 1 (both excluded), not ", shown(tol))
    }
    if (n <= 0) {
        fail(call, "n must be positive for a warm-up, not ", shown(n), ": period 0 gives NaN from the third output ",
             "on, and a negative period's start-up never dies away")
    }
    .Call(twopole_r_warmup, id, n, as.double(tol))
}

# The SIMD path that a matrix's columns take ("portable", "sse2", "avx2",
# "avx512", "neon"): the widest this processor runs, or the one that the
# environment variable TWOPOLE_SIMD names.  Every path gives the same bits.
lanes <- function() .Call(twopole_r_lanes)
