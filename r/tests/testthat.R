library(testthat)
library(twopole)

test_check("twopole")
