# The project's own fixtures, bit for bit: the DJIA table that every surface
# reproduces, the series that land a hair from a binary32 rounding boundary
# (an unsafe build stores another last output), and the saved states that
# every platform resumes.

test_that("the DJIA closes give the table's SuperSmoother(20) and Highpass(48) on every path", {
    table <- read.csv(test_path("fixtures", "djia-SuperSmoother20-Highpass48.csv"), check.names = FALSE)
    closes <- table$close
    expected <- list(super_smoother = float_bits(table[["SuperSmoother(20)"]]),
                     highpass = float_bits(table[["Highpass(48)"]]))
    periods <- c(super_smoother = 20, highpass = 48)
    for (routine in names(periods)) {
        filter <- get(routine)
        period <- periods[[routine]]
        expect_identical(float_bits(filter(closes, period)), expected[[routine]], label = routine)
        # One column of many: the module's many-states path.
        panel <- cbind(rev(closes), closes, closes * 2)
        expect_identical(float_bits(filter(panel, period)[, 2L]), expected[[routine]], label = routine)
        # Pieces through a live state, split at the seeds and anywhere.
        state <- twopole_state(routine, period)
        pieces <- split(closes, findInterval(seq_along(closes), c(2L, 3L, 700L, 701L, 2000L)))
        outputs <- c()
        for (piece in pieces) {
            step <- advance(state, piece)
            outputs <- c(outputs, step$y)
            state <- step$state
        }
        expect_identical(float_bits(outputs), expected[[routine]], label = routine)
    }
})

test_that("the rounding fixtures store the exact last output", {
    cases <- fixture("rounding_fixtures.csv")
    searched <- fixture("searched_feedbacks.csv")
    expect_equal(nrow(cases), 8L)
    names <- c(Highpass = "highpass", SuperSmoother = "super_smoother")
    for (i in seq_len(nrow(cases))) {
        routine <- names[[cases$routine[i]]]
        period <- as.numeric(cases$period[i])
        # The fixtures catch an unsafe build only with the feedbacks they were
        # searched with; a math library that rounds exp() or cos() otherwise
        # moves the boundary.
        bytes <- as.raw(twopole_state(routine, period))
        feedbacks <- c(paste(rev(as.character(bytes[33:40])), collapse = ""),
                       paste(rev(as.character(bytes[41:48])), collapse = ""))
        row <- searched[searched$period == cases$period[i], ]
        if (!identical(feedbacks, c(row$feedback1, row$feedback2))) next
        input <- floats_from_bits(cases$input[i])
        filter <- get(routine)
        label <- paste0(routine, "(", period, "), fixture ", i)
        expect_identical(float_bits(filter(input, period))[6L], cases$last_output[i], label = label)
        expect_identical(float_bits(filter(cbind(input, input), period)[6L, ]), rep(cases$last_output[i], 2L),
                         label = label)
    }
})

# The inputs the saved states were recorded with: prices in steps of 1/8,
# with NaNs under the skip policy.
saved_state_input <- function(i, policy) {
    value <- 100 + 0.125 * ((i * 37) %% 41) - 0.5 * (i %% 3)
    if (policy == 1L) value[i %in% c(3L, 17L, 18L, 44L, 54L)] <- NaN
    value
}

test_that("the recorded saved states load, save again the same, and resume with the recorded outputs", {
    records <- fixture("saved_states.csv")
    expect_equal(nrow(records), 16L)
    routines <- c("highpass", "super_smoother")
    for (i in seq_len(nrow(records))) {
        r <- records[i, ]
        policy <- as.integer(r$policy)
        label <- paste0(routines[as.integer(r$routine)], "(", r$period, "), policy ", policy)
        bytes <- raw_from_hex(r$saved)
        state <- as_twopole_state(bytes)
        expect_identical(as.raw(advance(state, numeric())$state), bytes, label = label)
        resumed <- advance(state, saved_state_input(50:59, policy))
        expect_identical(float_bits(resumed$y), strsplit(r$next_outputs, " ")[[1L]], label = label)

        # Recorded again here: the same header everywhere, and the same bytes
        # wherever exp() and cos() give the same coefficients.
        again <- as.raw(advance(twopole_state(routines[as.integer(r$routine)], as.numeric(r$period),
                                              c("propagate", "skip")[policy + 1L]),
                                saved_state_input(0:49, policy))$state)
        # (The checksum, bytes 13 to 16, covers the coefficients too.)
        expect_identical(again[c(1:12, 17:24)], bytes[c(1:12, 17:24)], label = label)
        if (identical(again[25:48], bytes[25:48])) expect_identical(again, bytes, label = label)
    }
})
