# Binary32 values travel through the tests as their bit patterns in hex, so
# that a comparison is one of bits, never of decimals.

# The binary32 bit patterns of doubles that hold binary32 values.
float_bits <- function(values) {
    bytes <- writeBin(as.double(values), raw(), size = 4L, endian = "little")
    if (!length(bytes)) return(character())
    apply(matrix(as.character(bytes), nrow = 4L), 2L, function(b) paste(rev(b), collapse = ""))
}

# Doubles holding the binary32 values of hex bit patterns ("3f800000").
floats_from_bits <- function(hex) {
    hex <- unlist(strsplit(hex, " ", fixed = TRUE))
    bytes <- as.raw(strtoi(substring(rep(hex, each = 4L), c(7L, 5L, 3L, 1L), c(8L, 6L, 4L, 2L)), 16L))
    readBin(bytes, "double", n = length(hex), size = 4L, endian = "little")
}

raw_from_hex <- function(hex) as.raw(strtoi(substring(hex, seq(1L, nchar(hex), 2L), seq(2L, nchar(hex), 2L)), 16L))

fixture <- function(name) read.csv(test_path("fixtures", name), colClasses = "character", check.names = FALSE)

# A random walk of prices, rounded to binary32 or not.
walk <- function(n, seed = 7L) {
    set.seed(seed)
    100 + cumsum(rnorm(n))
}

# NA (the R value, payload and all) and not merely a NaN.
is_r_na <- function(x) is.na(x) & !is.nan(x)
