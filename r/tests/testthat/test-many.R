# Many live states at once: a list of states advances through the library's
# many-states path in one call, each state as it would alone.

test_that("a list of states takes one new sample each, a matrix of them, or a list of series", {
    symbols <- c("AAA", "BBB", "CCC", "DDD", "EEE")
    history <- sapply(seq_along(symbols), function(k) walk(100L, seed = k))
    colnames(history) <- symbols
    history[c(3L, 50L), 2L] <- NA
    start <- c(lapply(1:3, function(k) twopole_state(n = 10 + k)), list(twopole_state("highpass", 48, "skip"),
                                                                     twopole_state("highpass", 3)))
    names(start) <- symbols
    alone <- function(rows) lapply(seq_along(start), function(k) advance(start[[k]], history[rows, k]))

    step <- advance(start, history[1:99, ])
    expected <- alone(1:99)
    expect_identical(dim(step$y), c(99L, 5L))
    expect_identical(colnames(step$y), symbols)
    for (k in seq_along(symbols)) {
        expect_identical(step$y[, k], expected[[k]]$y, label = symbols[k])
        expect_identical(step$state[[k]], expected[[k]]$state, label = symbols[k])
    }
    expect_named(step$state, symbols)

    # Today's bar, one sample a state.
    bar <- history[100L, ]
    today <- advance(step$state, bar)
    expect_identical(names(today$y), symbols)
    expect_identical(unname(today$y), vapply(seq_along(symbols), function(k) advance(step$state[[k]], bar[[k]])$y, 0))
    expect_identical(today$state, lapply(setNames(seq_along(symbols), symbols),
                                         function(k) advance(step$state[[k]], bar[[k]])$state))

    # A list of one series each, of equal or of different lengths.
    series <- lapply(1:5, function(k) history[1:99, k])
    expect_identical(advance(start, series)$y, lapply(expected, `[[`, "y"))
    ragged <- lapply(1:5, function(k) history[seq_len(10 * k), k])
    by_list <- advance(start, ragged)
    for (k in 1:5) expect_identical(by_list$y[[k]], advance(start[[k]], ragged[[k]])$y)

    # Wider than a group of lanes, and long enough to cross blocks.
    wide <- rep(list(twopole_state(n = 20)), 300L)
    panel <- matrix(walk(300L * 150L), nrow = 150L)
    y <- advance(wide, panel)$y
    for (k in c(1L, 33L, 300L)) expect_identical(y[, k], super_smoother(panel[, k], 20, "propagate"))
})

test_that("the list and the samples must agree", {
    states <- rep(list(twopole_state(n = 5)), 3L)
    expect_error(advance(states, c(1, 2)), "x must hold one new sample for each of the 3 states, not 2", fixed = TRUE)
    expect_error(advance(states, matrix(1, 4, 2)), "x must have one column for each of the 3 states, not 2", fixed = TRUE)
    expect_error(advance(states, list(1, 2)), "x must hold one series for each of the 3 states, not 2", fixed = TRUE)
    expect_error(advance(list(states[[1L]], 7), c(1, 2)), "state[[2]] must be a twopole_state", fixed = TRUE)
    bad <- structure(as.raw(states[[1L]])[1:60], class = "twopole_state")
    expect_error(advance(list(states[[1L]], bad), c(1, 2)),
                 "state[[2]]: state must be 64 bytes long (one saved twopole state), not 60", fixed = TRUE)
    expect_identical(advance(list(), numeric()), list(y = numeric(), state = list()))
})
