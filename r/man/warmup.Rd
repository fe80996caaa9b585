\name{warmup}
\alias{warmup}
\title{How many leading outputs still carry the start-up}
\description{
  A filter started on a series has no history: its first outputs stand on
  seeds rather than on the samples before the start.  \code{warmup} gives
  how many leading outputs may still carry more than \code{tol} of that
  start-up transient; drop that many, and each output left differs from
  that of a run started earlier by at most \code{tol} times the difference
  at the start.  It is the library's count, the same as Python's and
  JavaScript's \code{warmup}.
}
\usage{
warmup(routine = c("super_smoother", "highpass"), n, tol = 1e-3, period)
}
\arguments{
  \item{routine}{\code{"super_smoother"} or \code{"highpass"}: both share
    their poles and get the same count.}
  \item{n}{the period: a positive whole number (period 0 gives NaN and a
    negative period's start-up never dies away).}
  \item{tol}{a number between 0 and 1, both excluded.}
  \item{period}{the other name of \code{n}.}
}
\value{
  The count, a whole number of at least 2 (the seeds), as a double: 42 for
  period 20 at \code{tol = 1e-3}, 242 for period 100.
}
\seealso{The \code{warmup} argument of \code{\link{super_smoother}}.}
\examples{
warmup("super_smoother", 20)
warmup("highpass", 48, tol = 1e-6)
}
