# Argument checks shared by the filters and the states: each fault stops
# with a message that names the argument and shows the value given.

shown <- function(value) {
    text <- paste(deparse(value, width.cutoff = 60L, nlines = 2L), collapse = " ")
    if (nchar(text) > 60L) text <- paste0(substr(text, 1L, 57L), "...")
    text
}

check_period <- function(period) {
    whole <- is.numeric(period) && !is.object(period) && length(period) == 1L && !is.na(period) &&
        is.finite(period) && period == trunc(period)
    if (!whole) stop("period must be one whole number, not ", shown(period), call. = FALSE)
    if (period < -2147483648 || period > 2147483647) {
        stop("period must be a whole number from -2147483648 to 2147483647, not ", shown(period), call. = FALSE)
    }
    as.double(period)
}

# The NaN policy's number in the module: 0 propagate, 1 skip.
check_nan <- function(nan) {
    if (identical(nan, c("propagate", "skip"))) return(0L)
    if (is.character(nan) && length(nan) == 1L && !is.na(nan) && nan %in% c("propagate", "skip")) {
        return(if (nan == "propagate") 0L else 1L)
    }
    stop('nan must be "propagate" or "skip", not ', shown(nan), call. = FALSE)
}

routine_names <- c("highpass", "super_smoother")

# The routine's number in the module: 1 highpass, 2 super_smoother.
check_routine <- function(routine) {
    if (identical(routine, rev(routine_names))) return(2L)
    if (is.character(routine) && length(routine) == 1L && !is.na(routine) && routine %in% routine_names) {
        return(match(routine, routine_names))
    }
    stop('routine must be "super_smoother" or "highpass", not ', shown(routine), call. = FALSE)
}

# The samples of `x` as the double or integer vector the native code reads.
check_samples <- function(x, what = "x") {
    if (is.numeric(x) && (is.double(x) || is.integer(x))) return(invisible(x))
    kind <- if (is.object(x)) paste0("a ", class(x)[1L], " object") else paste0(typeof(x), " data")
    stop(what, " must be numeric (a vector, matrix, ts, xts or zoo object), not ", kind, ": ", shown(x),
         call. = FALSE)
}

# An xts or zoo object's values: a double or integer vector or matrix (a
# zoo of text or logicals is refused as such data would be).
check_zoo_samples <- function(x) {
    if (typeof(x) %in% c("double", "integer")) return(invisible(x))
    stop("x, a ", class(x)[1L], " object, must hold numbers, not ", typeof(x), " data", call. = FALSE)
}
