\name{twopole-package}
\alias{twopole-package}
\alias{twopole}
\docType{package}
\title{Bit-exact two-pole filters over price series}
\description{
  Two two-pole recursive filters, \code{\link{super_smoother}} and
  \code{\link{highpass}}, over vectors, matrices of symbols, \code{ts},
  \code{xts} and \code{zoo} objects, and live states
  (\code{\link{twopole_state}}, \code{\link{advance}}) that continue a
  series across calls and sessions.  The package compiles the twopole C
  library's own sources with the flags that keep its arithmetic exact, so
  its outputs are the library's bits on every platform.
}
\examples{
super_smoother(c(824.57, 820.31, 828.84, 832.00, 838.99), 3)
}
