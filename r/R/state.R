# Live states: the continuing module's 64 saved bytes, as a raw vector of
# class "twopole_state".  The bytes are the state: saveRDS keeps them, and
# the same bytes resume in C, Python and JavaScript.  Every use loads them
# through the module, which refuses bytes that no state can hold.

as_state <- function(bytes) structure(bytes, class = "twopole_state")

twopole_state <- function(routine = c("super_smoother", "highpass"), n, nan = c("propagate", "skip"), period) {
    call <- sys.call()
    id <- check_routine(routine, call)
    n <- check_periods(period_argument(n, period, call), call, several = FALSE)
    as_state(.Call(twopole_r_start, call, id, n, check_nan(nan, call, c("propagate", "skip"))))
}

as_twopole_state <- function(bytes) {
    call <- sys.call()
    if (!is.raw(bytes)) fail(call, "bytes must be a raw vector of 64 saved bytes, not ", kind_of(bytes), ": ", shown(bytes))
    bytes <- unclass(bytes)
    attributes(bytes) <- NULL
    .Call(twopole_r_check_state, call, bytes)  # refuses what the module refuses
    as_state(bytes)
}

state_bytes <- function(state, call) {
    if (!inherits(state, "twopole_state")) {
        fail(call, "state must be a twopole_state (from twopole_state() or as_twopole_state()), or a list of them, ",
             "not ", kind_of(state))
    }
    bytes <- unclass(state)
    attributes(bytes) <- NULL
    bytes
}

# One state and one series, or a list of states and one series each: a
# vector of one new sample for each state, a matrix of one column for each
# (time down the rows), or a list of one series for each.
advance <- function(state, x) {
    call <- sys.call()
    if (is.list(state) && !is.object(state)) return(advance_many(state, x, call))
    bytes <- state_bytes(state, call)
    check_samples(x, call)
    if (!is.null(dim(x)) && prod(dim(x)[-1L]) != 1L) {
        fail(call, "x must be one series (a vector, or a matrix of one column), not ", paste(dim(x), collapse = " x "),
             "; a matrix of one column for each state goes with a list of states")
    }
    result <- .Call(twopole_r_advance, call, bytes, x)  # the outputs with the attributes of x
    list(y = result[[1L]], state = as_state(result[[2L]]))
}

advance_many <- function(states, x, call) {
    count <- length(states)
    if (is.list(x) && !is.object(x)) {
        if (length(x) != count) fail(call, "x must hold one series for each of the ", count, " states, not ", length(x))
        lengths <- lengths(x)
        if (count && all(lengths == lengths[1L])) {
            for (k in seq_len(count)) check_samples(x[[k]], call)
            panel <- matrix(as.double(unlist(x, use.names = FALSE)), nrow = lengths[1L])
            result <- .Call(twopole_r_advance_many, call, states, panel, as.double(lengths[1L]))
            y <- split(result[[1L]], rep(seq_len(count), each = lengths[1L]))
            y <- Map(function(out, series) { attributes(out) <- attributes(series); out }, y, x)
            names(y) <- names(x)
            return(list(y = y, state = result[[2L]]))
        }
        steps <- Map(function(s, series) advance(s, series), states, x)
        names(steps) <- names(states)
        y <- lapply(steps, `[[`, "y")
        names(y) <- names(x)
        return(list(y = y, state = lapply(steps, `[[`, "state")))
    }
    check_samples(x, call)
    if (inherits(x, "zoo") || length(dim(x)) == 2L) {
        if (length(dim(x)) != 2L || ncol(x) != count) {
            fail(call, "x must have one column for each of the ", count, " states, not ",
                 if (is.null(dim(x))) "no columns" else ncol(x))
        }
        rows <- nrow(x)
    } else {
        if (length(x) != count) fail(call, "x must hold one new sample for each of the ", count, " states, not ", length(x))
        rows <- 1
    }
    result <- .Call(twopole_r_advance_many, call, states, x, as.double(rows))
    list(y = result[[1L]], state = result[[2L]])
}

# A list of states, for advance: c(s1, s2) never pastes two states' bytes
# into 128 bytes that are neither.
c.twopole_state <- function(...) {
    call <- sys.call()
    parts <- list(...)
    states <- list()
    for (part in parts) {
        if (inherits(part, "twopole_state")) {
            states[[length(states) + 1L]] <- part
        } else if (is.list(part) && !is.object(part) && all(vapply(part, inherits, NA, "twopole_state"))) {
            states <- c(states, part)
        } else {
            fail(call, "c() of states makes a list of states; it cannot take ", kind_of(part))
        }
    }
    states
}

field_names <- c("version", "routine", "n", "nan", "samples", "gain", "feedback1", "feedback2", "previous_output",
                 "older_output", "last_input", "input_before")

# A state's fields, as the module loads them; a state it refuses stops with
# the fault.
twopole_state_info <- function(state) {
    call <- sys.call()
    about <- describe(state_bytes(state, call))
    if (!is.null(about$fault)) fail(call, about$fault)
    about$fault <- NULL
    about
}

describe <- function(bytes) {
    about <- .Call(twopole_r_describe, bytes)
    names(about) <- c("fault", field_names)
    if (is.null(about$fault)) {
        about$routine <- routine_names[about$routine]
        about$nan <- nan_names[about$nan + 1L]
        about$samples <- as.numeric(about$samples)  # exact up to 2^53
    }
    about
}

print.twopole_state <- function(x, ...) {
    cat(format(x, long = TRUE), "\n", sep = "")
    invisible(x)
}

# A damaged state (bytes the module refuses) formats as damaged, with its
# fault, so that a list holding one still prints.
format.twopole_state <- function(x, long = FALSE, ...) {
    bytes <- unclass(x)
    attributes(bytes) <- NULL
    about <- .Call(twopole_r_describe, bytes)
    fault <- about[[1L]]
    if (!is.null(fault)) {
        if (!long) return("damaged")
        if (startsWith(fault, "state is damaged (checksum)")) return(paste0("<twopole_state> damaged (checksum)"))
        return(paste0("<twopole_state> damaged: ", fault))
    }
    head <- sprintf("%s(%s)", routine_names[about[[3L]]], format(about[[4L]], scientific = FALSE))
    if (!long) return(head)
    sprintf("<twopole_state> %s, nan = \"%s\": %s samples seen, layout version %d", head,
            c("propagate", "skip")[about[[5L]] + 1L], about[[6L]], about[[2L]])
}

# Which fields of two states differ, by name.
all.equal.twopole_state <- function(target, current, ...) {
    if (!inherits(current, "twopole_state")) return(paste("current is", kind_of(current), "not a twopole_state"))
    a <- describe(state_bytes(target, NULL))
    b <- describe(state_bytes(current, NULL))
    if (!is.null(a$fault) || !is.null(b$fault)) {
        if (identical(unclass(target), unclass(current))) return(TRUE)
        return(c(if (!is.null(a$fault)) paste("target is damaged:", a$fault),
                 if (!is.null(b$fault)) paste("current is damaged:", b$fault),
                 if (is.null(a$fault) || is.null(b$fault)) "one state loads and the other does not"))
    }
    differ <- field_names[!mapply(identical, a[field_names], b[field_names])]
    if (!length(differ)) return(TRUE)
    value <- function(v) if (is.double(v)) sprintf("%.9g", v) else as.character(v)
    sprintf("%s: %s in target, %s in current", differ, vapply(a[differ], value, ""), vapply(b[differ], value, ""))
}
