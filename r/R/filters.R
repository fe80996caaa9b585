
# One routine over every series of `x`: the series run along the first
# dimension (a vector is one series, a matrix one series a column), and the
# result keeps every attribute of `x` (names, dim and dimnames, tsp and
# class, an xts or zoo index).  The native code reads only the values of
# `x`, never its attributes, so `x` goes to it as it is: no copy is made
# beyond the one rounding to binary32 on the way in and one widening out.
filtered <- function(x, routine, period, nan) {
    period <- check_period(period)
    policy <- check_nan(nan)
    length <- if (is.null(dim(x))) length(x) else dim(x)[1L]
    y <- .Call(twopole_r_filter, x, routine, period, policy, as.double(length))
    attributes(y) <- attributes(x)
    y
}

super_smoother <- function(x, period, nan = c("propagate", "skip")) UseMethod("super_smoother")

highpass <- function(x, period, nan = c("propagate", "skip")) UseMethod("highpass")

super_smoother.default <- function(x, period, nan = c("propagate", "skip")) {
    check_samples(x)
    filtered(x, 2L, period, nan)
}

highpass.default <- function(x, period, nan = c("propagate", "skip")) {
    check_samples(x)
    filtered(x, 1L, period, nan)
}

# xts and zoo objects hold their values as a plain double or integer vector
# or matrix, in index order, with the index beside them in attributes: the
# values are filtered and the index, class and column names kept, without a
# call to either package.
super_smoother.zoo <- function(x, period, nan = c("propagate", "skip")) {
    check_zoo_samples(x)
    filtered(x, 2L, period, nan)
}

highpass.zoo <- function(x, period, nan = c("propagate", "skip")) {
    check_zoo_samples(x)
    filtered(x, 1L, period, nan)
}

# The SIMD path that a matrix's columns take ("portable", "sse2", "avx2",
# "avx512", "neon"): the widest this processor runs, or the one that the
# environment variable TWOPOLE_SIMD names.  Every path gives the same bits.
lanes <- function() .Call(twopole_r_lanes)
