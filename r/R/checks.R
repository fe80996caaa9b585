# Argument checks shared by the filters and the states: each fault stops on
# the user's own call (as in "Error in super_smoother(x, 0): ..."), with a
# message that names the argument and shows the value given.

shown <- function(value) {
    if (is.double(value) && !is.object(value) && length(value) == 1L && is.finite(value) &&
        value != trunc(value)) {
        return(sprintf("%.17g", value))  # every digit: 7.0000000000000009 is not 7
    }
    text <- paste(deparse(value, width.cutoff = 60L, nlines = 2L), collapse = " ")
    if (nchar(text) > 60L) text <- paste0(substr(text, 1L, 57L), "...")
    text
}

fail <- function(call, ...) stop(simpleError(paste0(...), call))

# A hint for a period that arithmetic left a hair from a whole number.
rounding_hint <- function(value) {
    if (is.double(value) && length(value) == 1L && is.finite(value) && value != trunc(value) &&
        abs(value - round(value)) <= 1e-9 * max(1, abs(value))) {
        sprintf(" (round(n) gives %.0f)", round(value))
    } else {
        ""
    }
}

# The periods of a filter call: one whole number, or several for a sweep
# (`several` FALSE for a state, which has one).
check_periods <- function(n, call, several = TRUE) {
    what <- if (several) "n must be one whole number (or several, for a sweep over periods), not " else
        "n must be one whole number, not "
    ok_shape <- is.numeric(n) && !is.object(n) && length(n) >= 1L && (several || length(n) == 1L)
    if (!ok_shape) fail(call, what, shown(n))
    bad <- which(is.na(n) | !is.finite(n) | n != trunc(n))
    if (length(bad)) {
        value <- n[[bad[1L]]]
        if (length(n) == 1L) fail(call, what, shown(n), rounding_hint(value))
        fail(call, "n must be whole numbers, not ", shown(value), " (its value ", bad[1L], ")", rounding_hint(value))
    }
    out <- which(n < -2147483648 | n > 2147483647)
    if (length(out)) fail(call, "n must be whole numbers from -2147483648 to 2147483647, not ", shown(n[[out[1L]]]))
    as.double(n)
}

# The period, given as n or by its other name, period.
period_argument <- function(n, period, call) {
    if (!missing(period)) {
        if (!missing(n)) fail(call, "give the period once, as n (period is its other name), not both")
        return(period)
    }
    if (missing(n)) fail(call, "n, the period, must be given: one whole number")
    n
}

nan_names <- c("propagate", "skip", "skip_leading")

# The NaN policy's number: 0 propagate and 1 skip (the module's), and 2
# skip_leading, the filters' default (their leading missing samples skipped,
# the rest propagated).  `choices` are the names the caller offers.
check_nan <- function(nan, call, choices = nan_names) {
    if (identical(nan, choices)) return(match(choices[1L], nan_names) - 1L)
    if (is.character(nan) && length(nan) == 1L && !is.na(nan) && nan %in% choices) {
        return(match(nan, nan_names) - 1L)
    }
    fail(call, "nan must be ", paste0('"', choices, '"', collapse = ", "), ", not ", shown(nan))
}

# The warm-up tolerance: 0 for none, TRUE for the common 1e-3.
check_warmup <- function(warmup, call) {
    if (isFALSE(warmup)) return(0)
    if (isTRUE(warmup)) return(1e-3)
    if (is.numeric(warmup) && !is.object(warmup) && length(warmup) == 1L && !is.na(warmup) && warmup > 0 &&
        warmup < 1) {
        return(as.double(warmup))
    }
    fail(call, "warmup must be TRUE, FALSE or a tolerance between 0 and 1 (both excluded), not ", shown(warmup))
}

routine_names <- c("highpass", "super_smoother")

# The routine's number in the module: 1 highpass, 2 super_smoother.
check_routine <- function(routine, call) {
    if (identical(routine, rev(routine_names))) return(2L)
    if (is.character(routine) && length(routine) == 1L && !is.na(routine) && routine %in% routine_names) {
        return(match(routine, routine_names))
    }
    fail(call, 'routine must be "super_smoother" or "highpass", not ', shown(routine))
}

kind_of <- function(x) if (is.object(x)) paste0("a ", class(x)[1L], " object") else paste0(typeof(x), " data")

# The samples of `x`: a double or integer vector or matrix, or an xts or
# zoo object holding one.
check_samples <- function(x, call) {
    if (inherits(x, "zoo")) {
        if (typeof(x) %in% c("double", "integer")) return(invisible(x))
        fail(call, "x, a ", class(x)[1L], " object, must hold numbers, not ", typeof(x), " data")
    }
    if (is.numeric(x) && (is.double(x) || is.integer(x))) return(invisible(x))
    fail(call, "x must be numeric (a vector, matrix, ts, xts or zoo object), not ", kind_of(x), ": ", shown(x))
}

# A series of bars (quantmod's Open, High, Low, Close, Volume and Adjusted
# columns, as is.OHLC() reads them) is several kinds of numbers: filtering
# each column would smooth the volume beside the prices.  One column is
# picked by the user.
bar_kinds <- c("Open", "High", "Low", "Close", "Volume", "Adjusted")
check_not_bars <- function(x, call, name) {
    columns <- colnames(x)
    if (is.null(dim(x)) || length(dim(x)) != 2L || ncol(x) < 2L || is.null(columns)) return(invisible())
    pattern <- paste0("(^|[._ ])(", paste(bar_kinds, collapse = "|"), ")$")
    kinds <- unique(tolower(sub(paste0(".*", pattern), "\\2", columns[grepl(pattern, columns, ignore.case = TRUE)],
                                ignore.case = TRUE)))
    if (length(kinds) < 2L) return(invisible())
    close <- columns[grepl("(^|[._ ])Close$", columns, ignore.case = TRUE)]
    example <- if (length(close)) sprintf('x[, "%s"]', close[1L]) else "one column"
    fail(call, "x is a series of bars (columns ", paste(columns, collapse = ", "), "), not one series a column: ",
         "filter one of them, such as its close with quantmod's Cl(), ", name, "(Cl(x), n), or ", example)
}
