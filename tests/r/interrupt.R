# Ctrl-C stops a long run of the filters, and leaves nothing behind:
#
#   R_LIBS=DIR Rscript tests/r/interrupt.R
#
# A SIGINT comes from outside while super_smoother and advance run on long
# series, again and again; nearly all of that time is inside the native
# code, which checks for an interrupt between blocks.  The run must stop
# with R's interrupt condition, and leave nothing on R's heap.
library(twopole)

x <- as.double(seq_len(2e7))
state <- twopole_state("highpass", 20)
runs <- list(super_smoother = function() super_smoother(x, 20),
             matrix = function() super_smoother(cbind(x[1:1e7], x[1:1e7]), 20),
             advance = function() advance(state, x))
# R itself may hold on to the last result an interrupted loop made (it does
# for x + 0), so the heap is compared across interrupts: each one after the
# first must leave it as the first did.
interrupted <- function(run) {
    system(sprintf("(sleep 0.3; kill -INT %d) &", Sys.getpid()))
    outcome <- tryCatch({
        for (i in 1:1000) run()
        "finished"
    }, interrupt = function(e) "interrupted")
    invisible(gc())
    list(outcome = outcome, heap = sum(gc()[, 2L]))
}
for (name in names(runs)) {
    first <- interrupted(runs[[name]])
    later <- lapply(1:3, function(i) interrupted(runs[[name]]))
    outcomes <- c(first$outcome, vapply(later, `[[`, "", "outcome"))
    heaps <- c(first$heap, vapply(later, `[[`, 0, "heap"))
    if (any(outcomes != "interrupted")) stop(name, ": 1000 calls ran to the end; the interrupt was not seen")
    if (any(abs(heaps - heaps[1L]) > 1)) stop(name, ": the heap after each interrupt, MB: ", toString(heaps))
    cat(name, ": interrupted 4 times, the heap ", heaps[1L], " MB after each\n", sep = "")
}
