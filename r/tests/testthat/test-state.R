# Live states: the module's 64 saved bytes, advanced without being changed,
# kept across sessions, and refused wherever the module refuses them.

closes <- walk(500L)

test_that("a state continues where it stopped, and the state given stays as it was", {
    state <- twopole_state("super_smoother", 20, nan = "skip")
    expect_s3_class(state, "twopole_state")
    expect_identical(typeof(state), "raw")
    expect_length(state, 64L)
    before <- as.raw(state)
    first <- advance(state, closes[1:123])
    expect_identical(as.raw(state), before)
    second <- advance(first$state, closes[124:500])
    expect_identical(c(first$y, second$y), super_smoother(closes, 20, nan = "skip"))
    expect_named(first, c("y", "state"))
    # Advancing a state twice from the same place gives the same.
    expect_identical(advance(first$state, closes[124:500]), second)
    # Integers, and the series' own attributes kept.
    expect_identical(advance(twopole_state("highpass", 5), 1:9)$y, highpass(1:9, 5))
    monthly <- ts(closes[1:24], start = 2020, frequency = 12)
    expect_identical(tsp(advance(twopole_state("highpass", 5), monthly)$y), tsp(monthly))
    expect_error(advance(state, cbind(1:3, 4:6)), "x must be one series", fixed = TRUE)
    expect_identical(advance(state, matrix(1:3))$y, super_smoother(matrix(1:3), 20, nan = "skip"))
})

test_that("print shows the routine, the period, the policy and the samples seen", {
    state <- advance(twopole_state("highpass", 48), closes[1:77])$state
    expect_output(print(state), '<twopole_state> highpass(48), nan = "propagate": 77 samples seen', fixed = TRUE)
    expect_output(print(twopole_state(period = -2147483648, nan = "skip")),
                  '<twopole_state> super_smoother(-2147483648), nan = "skip": 0 samples seen', fixed = TRUE)
    expect_output(expect_invisible(print(state)), "highpass(48)", fixed = TRUE)
})

test_that("states survive saveRDS and readRDS, and load from their bytes", {
    state <- advance(twopole_state("highpass", 48, "skip"), closes[1:250])$state
    path <- tempfile(fileext = ".rds")
    on.exit(unlink(path))
    saveRDS(state, path)
    again <- readRDS(path)
    expect_identical(again, state)
    expect_identical(advance(again, closes[251:500])$y, highpass(closes, 48, "skip")[251:500])
    # Bytes from a file, as another language wrote them.
    bytes <- tempfile()
    on.exit(unlink(bytes), add = TRUE)
    writeBin(as.raw(state), bytes)
    expect_identical(as_twopole_state(readBin(bytes, "raw", 100L)), state)
})

test_that("bytes that no state can hold are refused, with the fault named", {
    good <- as.raw(advance(twopole_state("highpass", 20), closes[1:10])$state)
    # The same state as saved before the checksum (layout version 1, zero at
    # offset 12), where a changed field reaches that field's own check.
    version1 <- replace(replace(good, 5L, as.raw(1L)), 13:16, as.raw(0L))
    changed <- function(at, value, bytes = version1) replace(bytes, at, as.raw(value))
    refused <- list(
        list(raw(), "state must be 64 bytes long (one saved twopole state), not 0"),
        list(good[1:63], "state must be 64 bytes long (one saved twopole state), not 63"),
        list(c(good, as.raw(0)), "state must be 64 bytes long (one saved twopole state), not 65"),
        list(changed(4, 0x78, good), 'state is not a saved twopole state: its first 4 bytes are 54 50 73 78, not the tag'),
        list(changed(5, 3, good), "state has saved layout version 3; this package reads version 2"),
        list(changed(7, 0), "state names an unknown routine, 0 (1 is highpass, 2 super_smoother)"),
        list(changed(7, 3), "state names an unknown routine, 3"),
        list(changed(8, 2), "state names an unknown NaN policy, 2 (0 is propagate, 1 skip)"),
        list(changed(24, 0x80), "state has a negative sample count, -9223372036854775798"),
        list(changed(13, 1), "state has a reserved field that is not zero: the 4 bytes at offset 12 hold 1"),
        list(changed(16, 0x80), "state has a reserved field that is not zero"))
    for (case in refused) {
        bytes <- case[[1L]]
        expect_error(as_twopole_state(bytes), case[[2L]], fixed = TRUE)
        # A raw vector given the class by hand is loaded, and refused, on every use.
        forged <- structure(bytes, class = "twopole_state")
        expect_error(advance(forged, 1), case[[2L]], fixed = TRUE)
        expect_error(print(forged), case[[2L]], fixed = TRUE)
    }
    expect_error(as_twopole_state(1:64), "bytes must be a raw vector of 64 saved bytes, not integer data: 1:64",
                 fixed = TRUE)
    expect_error(advance(good, 1), "state must be a twopole_state (from twopole_state() or as_twopole_state()), not raw",
                 fixed = TRUE)
    expect_error(advance(list(), 1), "not list data", fixed = TRUE)
    expect_error(advance(twopole_state(period = 3), "1"), 'not character data: "1"', fixed = TRUE)
})
