\name{advance}
\alias{advance}
\title{Feed live filter states the next samples}
\description{
  Takes the next samples of a series into a copy of \code{state} and
  returns their outputs with the new state.  The state given is not
  changed.  Fed a series in pieces, split anywhere, states give bit for bit
  what one call of \code{\link{super_smoother}} or \code{\link{highpass}}
  gives on the whole series.  A list of states (one for each symbol of a
  desk) advances through the library's many-states path in one call.
}
\usage{
advance(state, x)
}
\arguments{
  \item{state}{a \code{"twopole_state"}, from \code{\link{twopole_state}},
    \code{\link{as_twopole_state}} or an earlier \code{advance}; or a list
    of them, which may mix routines, periods and policies.}
  \item{x}{for one state, the next samples, oldest first: a numeric or
    integer vector (or one series of a \code{ts}, a one-column matrix,
    \code{xts} or \code{zoo}); none at all is allowed.  For a list of
    states: a vector of one new sample for each state, a matrix (or
    \code{xts}) with one column for each state and time down the rows, or a
    list of one series for each state.}
}
\value{
  \code{list(y = , state = )}: the outputs, as doubles holding binary32
  values with the attributes of \code{x}, and the state after them (for a
  list of states, the list of new states, with the names of \code{state}).
  Missing values follow each state's NaN policy, \code{"propagate"} or
  \code{"skip"}; under \code{"skip"} a missing sample is not counted among
  the samples seen.
}
\seealso{\code{\link{twopole_state}}}
\examples{
closes <- c(824.57, 820.31, 828.84, 832.00, 838.99, 841.06, 836.26, 839.30)

state <- twopole_state("highpass", 4)
first <- advance(state, closes[1:5])
rest <- advance(first$state, closes[6:8])
identical(c(first$y, rest$y), highpass(closes, 4))

# One bar at a time, as it arrives.
live <- twopole_state("super_smoother", 4, nan = "skip")
for (close in closes) {
  step <- advance(live, close)
  live <- step$state
}
live

# A desk of symbols: one state each, one new bar each, in one call.
desk <- rep(list(twopole_state("super_smoother", 20)), 3)
names(desk) <- c("AAA", "BBB", "CCC")
history <- cbind(AAA = closes, BBB = closes * 2, CCC = rev(closes))
desk <- advance(desk, history)$state
today <- advance(desk, c(AAA = 840.1, BBB = 1680.5, CCC = 823.9))
today$y
}
