\name{super_smoother}
\alias{super_smoother}
\alias{highpass}
\alias{super_smoother.default}
\alias{highpass.default}
\alias{super_smoother.zoo}
\alias{highpass.zoo}
\title{Two-pole SuperSmoother and Highpass filters, bit for bit}
\description{
  \code{super_smoother} smooths a price series: it keeps the swings longer
  than about \code{period} samples, with exactly unit gain at zero frequency,
  so a constant comes out unchanged.  \code{highpass} removes level and
  trend and keeps the swings shorter than about \code{period} samples; a
  series on a straight line gives exactly zero.  Every output is defined to
  the bit and is what the twopole C library, Python module and WebAssembly
  build give for the same samples.
}
\usage{
super_smoother(x, period, nan = c("propagate", "skip"))
highpass(x, period, nan = c("propagate", "skip"))

\method{super_smoother}{default}(x, period, nan = c("propagate", "skip"))
\method{highpass}{default}(x, period, nan = c("propagate", "skip"))
\method{super_smoother}{zoo}(x, period, nan = c("propagate", "skip"))
\method{highpass}{zoo}(x, period, nan = c("propagate", "skip"))
}
\arguments{
  \item{x}{the series, oldest sample first: a numeric or integer vector; a
    matrix or array, each column one series (the first dimension is time);
    a \code{ts} or \code{mts}; or an \code{xts} or \code{zoo} object (the
    zoo method serves both), each column one series in index order.}
  \item{period}{the filter's period in samples: one whole number from
    -2147483648 to 2147483647.  Period 0 gives NaN after the first two
    outputs, and negative periods are unstable, as in the C library.}
  \item{nan}{what a missing sample (\code{NA} or \code{NaN}) does:
    \code{"propagate"} (the default) makes every later output of its series
    \code{NaN}; \code{"skip"} leaves the missing value at its place and
    filters the other samples as if it were not there, so leading and
    scattered gaps do not spoil the rest.}
}
\details{
  Each sample is rounded once to binary32 (single precision), as the
  library takes it, and each output is returned as the double that holds
  the library's binary32 output exactly.  The arithmetic in between is
  binary64, one rounded operation at a time, the same on every platform.

  The first two outputs of each series are seeds: for \code{super_smoother}
  the first two samples (rounded to binary32), for \code{highpass} zeros.
  Under \code{"skip"} they are the first two samples that are there.

  A sample that is \code{NA} gives \code{NA} at its place under either
  policy (binary32 has no room for the mark that tells \code{NA} from
  \code{NaN}, so it is put back); \code{is.na()} is \code{TRUE} wherever the
  result is not a number.  Infinities are values, not missing.

  A long call can be interrupted; it stops between blocks of samples and
  leaves nothing behind.
}
\value{
  Doubles of the same shape as \code{x}, with every attribute of \code{x}
  kept: names, \code{dim} and \code{dimnames}, \code{tsp} and the \code{ts}
  class, an \code{xts} or \code{zoo} object's class, index and column names.
}
\seealso{
  \code{\link{twopole_state}} and \code{\link{advance}} for a filter that
  continues across calls and sessions.
}
\examples{
closes <- c(824.57, 820.31, 828.84, 832.00, 838.99, 841.06, 836.26, 839.30,
            841.65, 837.71, 840.84, 844.06)
super_smoother(closes, 5)
highpass(closes, 5)

# A straight line has no cycles, and a constant comes through unchanged.
highpass(seq(10, 20, by = 0.5), 10)
super_smoother(rep(100, 6), 10)

# A matrix of symbols, one column each.
prices <- cbind(AAA = closes, BBB = rev(closes))
super_smoother(prices, 5)

# Missing values.
gappy <- replace(closes, c(1, 6), NA)
super_smoother(gappy, 5)                 # NaN from the first NA on
super_smoother(gappy, 5, nan = "skip")   # NA in their places, the rest filtered

# A ts keeps its time base.
super_smoother(ts(closes, start = c(1980, 1), frequency = 12), 5)

if (requireNamespace("xts", quietly = TRUE)) {
  daily <- xts::xts(closes, order.by = as.Date("1980-01-02") + 0:11)
  highpass(daily, 5)
}
}
\keyword{ts}
