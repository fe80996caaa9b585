
# One routine over every series of `x`: the series run along the first
# dimension (a vector is one series, a matrix one series a column), and the
# result keeps every attribute of `x` (names, dim and dimnames, tsp and
# class, an xts or zoo index).
filtered <- function(x, routine, period, nan) {
    period <- check_period(period)
    policy <- check_nan(nan)
    check_samples(x)
    length <- if (is.null(dim(x))) length(x) else dim(x)[1L]
    y <- .Call(twopole_r_filter, x, routine, period, policy, as.double(length))
    attributes(y) <- attributes(x)
    y
}

super_smoother <- function(x, period, nan = c("propagate", "skip")) UseMethod("super_smoother")

highpass <- function(x, period, nan = c("propagate", "skip")) UseMethod("highpass")

super_smoother.default <- function(x, period, nan = c("propagate", "skip")) filtered(x, 2L, period, nan)

highpass.default <- function(x, period, nan = c("propagate", "skip")) filtered(x, 1L, period, nan)

# xts and zoo objects hold their values as a vector or a matrix, in index
# order, with the index beside them: the values are filtered and the index,
# class and column names kept, without a call to either package.
zoo_filtered <- function(x, routine, period, nan) {
    values <- unclass(x)
    attributes(values) <- attributes(values)[intersect(names(attributes(values)), c("dim", "dimnames", "names"))]
    check_samples(values, paste("x, a", class(x)[1L], "object,"))
    y <- filtered(values, routine, period, nan)
    attributes(y) <- attributes(x)
    y
}

super_smoother.zoo <- function(x, period, nan = c("propagate", "skip")) zoo_filtered(x, 2L, period, nan)

highpass.zoo <- function(x, period, nan = c("propagate", "skip")) zoo_filtered(x, 1L, period, nan)
