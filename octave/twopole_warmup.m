% TWOPOLE_WARMUP  How many leading outputs still carry the filter's start-up.
%
%   n = twopole_warmup('SuperSmoother', period)
%   n = twopole_warmup('Highpass', period, tol)
%
%   n is the number of leading outputs of the routine with that period that
%   may still carry more than tol (1e-3 by default) of the start-up
%   transient: drop that many, y(n+1:end), and each output left differs from
%   that of a run started earlier by at most tol times the difference at the
%   start.  Both routines share their poles and get the same count.  The
%   count is at least 2, grows with the period (42 for period 20 at 1e-3, 242
%   for period 100) and as tol shrinks.  It is the count that Python's
%   twopole.warmup, R's warmup, the JavaScript package's warmup and the
%   command-line tool's --drop-warmup give, from the same C function.
%
%   period is a positive whole number (twopole:badPeriod otherwise); tol is
%   a real number between 0 and 1, both excluded (twopole:badTolerance).
%
%   Example:
%     y = twopole_filter('SuperSmoother', closes, 20);
%     n = twopole_warmup('SuperSmoother', 20);
%     y(1:n) = NaN;      % keep the rows, blank the start-up
%
%   See also twopole_filter, twopole_state.

% The MEX file of the same name runs in place of this file; this code runs
% only where it was not built.
error('twopole:notBuilt', ['twopole_warmup: the MEX file is not built here; build it with ' ...
      'octave/build (see docs/octave.md)']);
