\name{super_smoother}
\alias{super_smoother}
\alias{highpass}
\title{Two-pole SuperSmoother and Highpass filters, bit for bit}
\description{
  \code{super_smoother} smooths a price series: it keeps the swings longer
  than about \code{n} samples, with exactly unit gain at zero frequency, so
  a constant comes out unchanged.  \code{highpass} removes level and trend
  and keeps the swings shorter than about \code{n} samples; a series on a
  straight line gives exactly zero.  Every output is defined to the bit and
  is what the twopole C library, Python module and WebAssembly build give
  for the same samples.  Both take TTR's form, \code{maType(x, n = ...)}, so
  TTR's \code{MACD}, \code{BBands} and the like take them as \code{maType}.
}
\usage{
super_smoother(x, n, nan = c("skip_leading", "propagate", "skip"), warmup = FALSE, period)
highpass(x, n, nan = c("skip_leading", "propagate", "skip"), warmup = FALSE, period)
}
\arguments{
  \item{x}{the series, oldest sample first: a numeric or integer vector; a
    matrix or array, each column one series (the first dimension is time);
    a \code{ts} or \code{mts}; or an \code{xts} or \code{zoo} object, each
    column one series in index order.  A series of bars (quantmod's Open,
    High, Low, Close and Volume columns) is refused: pick one column, as
    with \code{Cl(x)}.}
  \item{n}{the filter's period in samples: one whole number from
    -2147483648 to 2147483647, or several for a sweep over periods (of one
    series).  Period 0 gives NaN after the first two outputs, and negative
    periods are unstable, as in the C library.}
  \item{nan}{what a missing sample (\code{NA} or \code{NaN}) does:
    \code{"skip_leading"} (the default) skips each series' leading missing
    samples, as TTR does, and propagates after its first value, with one
    warning when an inner missing sample makes every later output NaN;
    \code{"propagate"} makes every output of its series NaN from the first
    missing sample on (the library's default); \code{"skip"} leaves each
    missing value at its place and filters the other samples as if it were
    not there.}
  \item{warmup}{\code{TRUE}, or a tolerance between 0 and 1, puts \code{NA}
    over the leading outputs that still carry more than that share of the
    start-up transient (\code{TRUE} is \code{1e-3}), counted from each
    series' first value; see \code{\link{warmup}}.}
  \item{period}{the other name of \code{n}, for code written against the
    other bindings: give one of the two.}
}
\details{
  Each sample is rounded once to binary32 (single precision), as the
  library takes it, and each output is returned as the double that holds
  the library's binary32 output exactly.  The arithmetic in between is
  binary64, one rounded operation at a time, the same on every platform.

  The first two outputs of each series are seeds: for \code{super_smoother}
  the first two samples (rounded to binary32), for \code{highpass} zeros.
  Under \code{"skip"} and \code{"skip_leading"} they are the first two
  samples that are there.

  \code{NA} and \code{NaN} are the same to the arithmetic, and every output
  that is a number is the library's, whichever of the two the samples held.
  An output that is NaN where the sample was \code{NA} is reported as
  \code{NA}, as are the leading gap under \code{"skip_leading"} (where a
  \code{NaN} sample gives \code{NaN}) and the warm-up.  Infinities are
  values, not missing.

  A long call can be interrupted; it stops between blocks of samples and
  leaves nothing behind.  A compact sequence such as \code{1:1e8} is read a
  region at a time and never expanded.
}
\value{
  Doubles of the same shape as \code{x}, with every attribute of \code{x}
  kept: names, \code{dim} and \code{dimnames}, \code{tsp} and the \code{ts}
  class, an \code{xts} or \code{zoo} object's class, index and column names.
  A one-column \code{xts} or \code{zoo} result is named
  \code{"SuperSmoother"} or \code{"Highpass"}, as TTR names its moving
  averages.  A sweep gives one column per period, named
  \code{"SuperSmoother.10"} and so on: a matrix for a vector or a matrix,
  an \code{mts} for a \code{ts}, an \code{xts} or \code{zoo} object of as
  many columns for one.
}
\seealso{
  \code{\link{twopole_state}} and \code{\link{advance}} for filters that
  continue across calls and sessions; \code{\link{warmup}};
  \code{vignette("twopole")}.
}
\examples{
closes <- c(824.57, 820.31, 828.84, 832.00, 838.99, 841.06, 836.26, 839.30,
            841.65, 837.71, 840.84, 844.06)
super_smoother(closes, 5)
highpass(closes, n = 5)

# A straight line has no cycles, and a constant comes through unchanged.
highpass(seq(10, 20, by = 0.5), 10)
super_smoother(rep(100, 6), 10)

# A matrix of symbols, one column each; a sweep over periods.
prices <- cbind(AAA = closes, BBB = rev(closes))
super_smoother(prices, 5)
super_smoother(closes, 3:5)

# Missing values.
returns <- c(NA, diff(log(closes)))
super_smoother(returns, 5)                  # the leading NA skipped
gappy <- replace(closes, c(1, 6), NA)
super_smoother(gappy, 5, nan = "propagate") # NaN from the first NA on
super_smoother(gappy, 5, nan = "skip")      # NA in their places, the rest filtered

# NA over the start-up.
super_smoother(closes, 3, warmup = TRUE)

# A ts keeps its time base.
super_smoother(ts(closes, start = c(1980, 1), frequency = 12), 5)

if (requireNamespace("xts", quietly = TRUE)) {
  daily <- xts::xts(closes, order.by = as.Date("1980-01-02") + 0:11)
  highpass(daily, 5)
}
if (requireNamespace("TTR", quietly = TRUE)) {
  TTR::MACD(closes, 3, 6, 2, maType = "super_smoother")
}
}
\keyword{ts}
