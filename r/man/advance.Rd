\name{advance}
\alias{advance}
\title{Feed a live filter state the next samples}
\description{
  Takes the next samples of a series into a copy of \code{state} and
  returns their outputs with the new state.  The state given is not
  changed.  Fed a series in pieces, split anywhere, states give bit for bit
  what one call of \code{\link{super_smoother}} or \code{\link{highpass}}
  gives on the whole series.
}
\usage{
advance(state, x)
}
\arguments{
  \item{state}{a \code{"twopole_state"}, from \code{\link{twopole_state}},
    \code{\link{as_twopole_state}} or an earlier \code{advance}.}
  \item{x}{the next samples, oldest first: a numeric or integer vector (or
    one series of a \code{ts}, a one-column matrix, \code{xts} or
    \code{zoo}); none at all is allowed.}
}
\value{
  \code{list(y = , state = )}: the outputs, as doubles holding binary32
  values with the attributes of \code{x}, and the state after them.
  Missing values follow the state's NaN policy, as in
  \code{\link{super_smoother}}.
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
}
