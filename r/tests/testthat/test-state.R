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
    # A gap counts no sample seen under skip.
    expect_identical(twopole_state_info(advance(state, c(1, NA, 3, NaN))$state)$samples, 2)
    expect_identical(advance(state, matrix(1:3))$y, super_smoother(matrix(1:3), 20, nan = "skip"))
})

test_that("print shows the routine, the period, the policy and the samples seen", {
    state <- advance(twopole_state("highpass", 48), closes[1:77])$state
    version <- as.integer(as.raw(state)[5])
    expect_output(print(state), sprintf('<twopole_state> highpass(48), nan = "propagate": 77 samples seen, layout version %d',
                                        version), fixed = TRUE)
    expect_output(print(twopole_state(n = -2147483648, nan = "skip")),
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
    version <- as.integer(good[5])
    # The same state as saved before the checksum (layout version 1, zero at
    # offset 12), where a changed field reaches that field's own check.
    version1 <- replace(replace(good, 5L, as.raw(1L)), 13:16, as.raw(0L))
    changed <- function(at, value, bytes = version1) replace(bytes, at, as.raw(value))
    flipped <- function(at, bit) replace(good, at, as.raw(bitwXor(as.integer(good[at]), bit)))
    refused <- list(
        list(raw(), "state must be 64 bytes long (one saved twopole state), not 0"),
        list(good[1:63], "state must be 64 bytes long (one saved twopole state), not 63"),
        list(c(good, as.raw(0)), "state must be 64 bytes long (one saved twopole state), not 65"),
        list(changed(4, 0x78, good), 'state is not a saved twopole state: its first 4 bytes are 54 50 73 78, not the tag'),
        list(changed(5, 9, good), "state has saved layout version 9; this package reads version"),
        list(changed(7, 0), "state names an unknown routine, 0 (1 is highpass, 2 super_smoother)"),
        list(changed(7, 3), "state names an unknown routine, 3"),
        list(changed(8, 2), "state names an unknown NaN policy, 2 (0 is propagate, 1 skip)"),
        list(changed(24, 0x80), "state has a negative sample count, -9223372036854775798"),
        list(changed(13, 1), "state has a reserved field that is not zero: the 4 bytes at offset 12 hold 1"),
        list(changed(16, 0x80), "state has a reserved field that is not zero"),
        # A version-2 state carries a CRC-32C of the rest of its bytes.
        if (version >= 2L) list(flipped(41, 1L), "state is damaged (checksum)"),
        if (version >= 2L) list(flipped(13, 0x80), "state is damaged (checksum)"))
    for (case in Filter(Negate(is.null), refused)) {
        bytes <- case[[1L]]
        expect_error(as_twopole_state(bytes), case[[2L]], fixed = TRUE)
        # A raw vector given the class by hand is loaded, and refused, on every use.
        forged <- structure(bytes, class = "twopole_state")
        expect_error(advance(forged, 1), case[[2L]], fixed = TRUE)
        # Printing never fails: a damaged state prints as damaged, in a list too.
        expect_output(print(forged), "<twopole_state> damaged", fixed = TRUE)
        expect_output(print(list(forged, twopole_state(n = 3))), "damaged", fixed = TRUE)
        expect_identical(format(forged), "damaged")
        expect_error(twopole_state_info(forged), case[[2L]], fixed = TRUE)
    }
    expect_error(as_twopole_state(1:64), "bytes must be a raw vector of 64 saved bytes, not integer data: 1:64",
                 fixed = TRUE)
    expect_error(advance(good, 1), "state must be a twopole_state (from twopole_state() or as_twopole_state()), or a list of them, not raw",
                 fixed = TRUE)
    expect_error(advance(list(1), 1), "state[[1]] must be a twopole_state, not double", fixed = TRUE)
    expect_error(advance(twopole_state(n = 3), "1"), 'not character data: "1"', fixed = TRUE)
})

test_that("a state's fields, and which of them differ between two states", {
    state <- advance(twopole_state("highpass", 48, "skip"), closes[1:30])$state
    info <- twopole_state_info(state)
    expect_identical(info[c("routine", "n", "nan", "samples")], list(routine = "highpass", n = 48, nan = "skip", samples = 30))
    expect_identical(info$version, as.integer(as.raw(state)[5]))
    expect_identical(info$last_input, readBin(writeBin(closes[30], raw(), size = 4L), "double", size = 4L))
    expect_true(all.equal(state, state))
    other <- advance(state, closes[31])$state
    differ <- all.equal(state, other)
    expect_true(any(startsWith(differ, "samples: 30 in target, 31 in current")))
    expect_false(any(startsWith(differ, "n:")))
    expect_identical(all.equal(twopole_state("highpass", 48), twopole_state("highpass", 20))[1L],
                     "n: 48 in target, 20 in current")
    expect_match(all.equal(state, 1), "not a twopole_state")
    expect_false(isTRUE(all.equal(state, structure(as.raw(state)[1:63], class = "twopole_state"))))
})

test_that("c() of states makes a list of states, never 128 bytes", {
    a <- twopole_state(n = 10)
    b <- twopole_state("highpass", 20)
    both <- c(a, b)
    expect_identical(both, list(a, b))
    expect_identical(c(a, list(b, a)), list(a, b, a))
    expect_error(c(a, 1), "c() of states makes a list of states; it cannot take double data", fixed = TRUE)
})
