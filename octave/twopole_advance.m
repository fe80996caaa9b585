% TWOPOLE_ADVANCE  Continues twopole filters over more samples.
%
%   [y, s] = twopole_advance(s, x)
%
%   s is one state (the 64 saved bytes from twopole_state, a uint8 vector)
%   and x one series, a vector: y is the filter's outputs for x, single, the
%   shape of x, and s the state after them, of the same shape as before.
%   The state given is not changed: keep the one returned.
%
%   s may also be a 64-by-N uint8 matrix of N states (one a column, for
%   instance [twopole_state(...), twopole_state(...)]) and x a matrix of N
%   columns, each continued by its own state: a panel of symbols, one row a
%   bar.  A row of N samples is one new bar for each of the N symbols.
%
%   x is a real, full single or double array; doubles are rounded once to
%   single.  The NaN policy is the state's own.
%
%   Errors: twopole:badState and twopole:damagedState (see twopole_state),
%   twopole:badSamples, twopole:badShape (x's columns do not match the
%   states), twopole:nargin, twopole:nargout.
%
%   Example (a live feed):
%     s = twopole_state('Highpass', 48);
%     [history, s] = twopole_advance(s, closes);
%     [latest, s] = twopole_advance(s, newClose);
%
%   See also twopole_state, twopole_filter.

% The MEX file of the same name runs in place of this file; this code runs
% only where it was not built.
error('twopole:notBuilt', ['twopole_advance: the MEX file is not built here; build it with ' ...
      'octave/build (see docs/octave.md)']);
