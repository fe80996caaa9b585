\name{twopole_state}
\alias{twopole_state}
\alias{as_twopole_state}
\alias{print.twopole_state}
\alias{format.twopole_state}
\title{A live filter state, kept between calls and sessions}
\description{
  A \code{"twopole_state"} holds one filter part-way through a series: the
  64 bytes of the twopole library's saved form, as a raw vector.  Give it to
  \code{\link{advance}} with the next samples.  The bytes are the same on
  every platform and in every binding: a state saved here resumes in C,
  Python and JavaScript with the same bits, and the other way round.
}
\usage{
twopole_state(routine = c("super_smoother", "highpass"), period,
              nan = c("propagate", "skip"))
as_twopole_state(bytes)

\method{print}{twopole_state}(x, ...)
\method{format}{twopole_state}(x, ...)
}
\arguments{
  \item{routine}{\code{"super_smoother"} (the default) or \code{"highpass"}.}
  \item{period}{one whole number, as for \code{\link{super_smoother}}.}
  \item{nan}{\code{"propagate"} or \code{"skip"}, as for
    \code{\link{super_smoother}}.}
  \item{bytes}{a raw vector of 64 saved bytes, such as another language's
    \code{save()} wrote to a file.}
  \item{x}{a \code{"twopole_state"}.}
  \item{...}{ignored.}
}
\details{
  A state is plain bytes, so \code{saveRDS} and \code{readRDS} keep it, and
  \code{writeBin(as.raw(state), path)} writes the bytes that the other
  bindings' \code{load} reads.

  Every use of a state loads its bytes through the library, which refuses
  bytes that no state can hold: a size other than 64, a wrong tag or layout
  version, an unknown routine or NaN policy, a negative sample count or a
  reserved field that is not zero.  The error says which.
}
\value{
  \code{twopole_state}: a fresh state, no samples seen.
  \code{as_twopole_state}: the state those bytes hold, or an error.
  \code{print} shows the routine, the period, the NaN policy and the number
  of samples seen, and returns \code{x} invisibly; \code{format} gives
  \code{"routine(period)"}.
}
\seealso{\code{\link{advance}}}
\examples{
state <- twopole_state("super_smoother", 20)
state
step <- advance(state, c(824.57, 820.31, 828.84, 832.00))
step$state

# Kept between sessions.
path <- tempfile(fileext = ".rds")
saveRDS(step$state, path)
advance(readRDS(path), 838.99)$y

# The bytes other languages read and write.
bytes <- tempfile()
writeBin(as.raw(step$state), bytes)
as_twopole_state(readBin(bytes, "raw", 64))
}
