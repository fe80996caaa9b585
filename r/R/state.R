# Live states: the continuing module's 64 saved bytes, as a raw vector of
# class "twopole_state".  The bytes are the state: saveRDS keeps them, and
# the same bytes resume in C, Python and JavaScript.  Every use loads them
# through the module, which refuses bytes that no state can hold.

as_state <- function(bytes) structure(bytes, class = "twopole_state")

twopole_state <- function(routine = c("super_smoother", "highpass"), period, nan = c("propagate", "skip")) {
    routine <- check_routine(routine)
    if (missing(period)) stop("period must be given: one whole number", call. = FALSE)
    as_state(.Call(twopole_r_start, routine, check_period(period), check_nan(nan)))
}

as_twopole_state <- function(bytes) {
    if (!is.raw(bytes)) {
        kind <- if (is.object(bytes)) paste0("a ", class(bytes)[1L], " object") else paste0(typeof(bytes), " data")
        stop("bytes must be a raw vector of 64 saved bytes, not ", kind, ": ", shown(bytes), call. = FALSE)
    }
    bytes <- unclass(bytes)
    attributes(bytes) <- NULL
    .Call(twopole_r_describe, bytes)  # refuses what the module refuses
    as_state(bytes)
}

state_bytes <- function(state) {
    if (!inherits(state, "twopole_state")) {
        stop("state must be a twopole_state (from twopole_state() or as_twopole_state()), not ",
             if (is.object(state)) paste("a", class(state)[1L], "object") else paste(typeof(state), "data"),
             call. = FALSE)
    }
    bytes <- unclass(state)
    attributes(bytes) <- NULL
    bytes
}

advance <- function(state, x) {
    bytes <- state_bytes(state)
    if (inherits(x, "zoo")) check_zoo_samples(x) else check_samples(x)
    if (!is.null(dim(x)) && prod(dim(x)[-1L]) != 1L) {
        stop("x must be one series (a vector, or a matrix of one column), not ", paste(dim(x), collapse = " x "),
             call. = FALSE)
    }
    result <- .Call(twopole_r_advance, bytes, x)  # the outputs with the attributes of x
    list(y = result[[1L]], state = as_state(result[[2L]]))
}

print.twopole_state <- function(x, ...) {
    about <- .Call(twopole_r_describe, state_bytes(x))
    cat(sprintf("<twopole_state> %s(%s), nan = \"%s\": %s samples seen\n", routine_names[about[[1L]]],
                format(about[[2L]], scientific = FALSE), c("propagate", "skip")[about[[3L]] + 1L], about[[4L]]))
    invisible(x)
}

format.twopole_state <- function(x, ...) {
    about <- .Call(twopole_r_describe, state_bytes(x))
    sprintf("%s(%s)", routine_names[about[[1L]]], format(about[[2L]], scientific = FALSE))
}
