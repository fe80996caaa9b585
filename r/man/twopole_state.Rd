\name{twopole_state}
\alias{twopole_state}
\alias{as_twopole_state}
\alias{twopole_state_info}
\alias{print.twopole_state}
\alias{format.twopole_state}
\alias{c.twopole_state}
\alias{all.equal.twopole_state}
\title{A live filter state, kept between calls and sessions}
\description{
  A \code{"twopole_state"} holds one filter part-way through a series: the
  64 bytes of the twopole library's saved form, as a raw vector.  Give it to
  \code{\link{advance}} with the next samples.  The bytes are the same on
  every platform and in every binding: a state saved here resumes in C,
  Python and JavaScript with the same bits, and the other way round.
}
\usage{
twopole_state(routine = c("super_smoother", "highpass"), n,
              nan = c("propagate", "skip"), period)
as_twopole_state(bytes)
twopole_state_info(state)

\method{print}{twopole_state}(x, ...)
\method{format}{twopole_state}(x, long = FALSE, ...)
\method{c}{twopole_state}(...)
\method{all.equal}{twopole_state}(target, current, ...)
}
\arguments{
  \item{routine}{\code{"super_smoother"} (the default) or \code{"highpass"}.}
  \item{n}{one whole number, the period, as for \code{\link{super_smoother}}.}
  \item{nan}{\code{"propagate"} (the default) or \code{"skip"}, the
    library's two policies, which the state keeps in its bytes.  Under
    \code{"skip"} the samples seen count only the samples that are there.}
  \item{period}{the other name of \code{n}.}
  \item{bytes}{a raw vector of 64 saved bytes, such as another language's
    \code{save()} wrote to a file.}
  \item{state, x, target, current}{a \code{"twopole_state"}.}
  \item{long}{\code{TRUE} for the line that \code{print} shows.}
  \item{...}{for \code{c}, states or lists of states; otherwise ignored.}
}
\details{
  A state is plain bytes, so \code{saveRDS} and \code{readRDS} keep it, and
  \code{writeBin(as.raw(state), path)} writes the bytes that the other
  bindings' \code{load} reads.

  Every use of a state loads its bytes through the library, which refuses
  bytes that no state can hold: a size other than 64, a wrong tag or an
  unknown layout version, an unknown routine or NaN policy, an impossible
  field, or (in layout version 2, which carries a CRC-32C of its bytes) a
  checksum that does not match, reported as "damaged (checksum)".  The
  error says which.  \code{print} and \code{format} never fail: a state the
  library refuses prints as damaged, so a list that holds one still prints.
}
\value{
  \code{twopole_state}: a fresh state, no samples seen.
  \code{as_twopole_state}: the state those bytes hold, or an error.
  \code{twopole_state_info}: a list of the state's fields: \code{version}
  (the saved layout version), \code{routine}, \code{n}, \code{nan},
  \code{samples} (the samples seen, a double, exact up to \eqn{2^{53}}),
  \code{gain}, \code{feedback1}, \code{feedback2} and the kept values
  \code{previous_output}, \code{older_output}, \code{last_input} and
  \code{input_before}; an error for a state the library refuses.
  \code{print} shows the routine, the period, the NaN policy, the number of
  samples seen and the layout version, and returns \code{x} invisibly;
  \code{format} gives \code{"routine(period)"}, or \code{"damaged"}.
  \code{c} of states gives a list of states, for \code{\link{advance}}.
  \code{all.equal} names the fields that differ.
}
\seealso{\code{\link{advance}}}
\examples{
state <- twopole_state("super_smoother", 20)
state
step <- advance(state, c(824.57, 820.31, 828.84, 832.00))
step$state
twopole_state_info(step$state)$samples
all.equal(state, step$state)

# Kept between sessions.
path <- tempfile(fileext = ".rds")
saveRDS(step$state, path)
advance(readRDS(path), 838.99)$y

# The bytes other languages read and write.
bytes <- tempfile()
writeBin(as.raw(step$state), bytes)
as_twopole_state(readBin(bytes, "raw", 64))
}
