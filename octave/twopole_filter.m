% TWOPOLE_FILTER  The twopole SuperSmoother or Highpass of a price series, bit for bit.
%
%   y = twopole_filter('SuperSmoother', x, period)
%   y = twopole_filter('Highpass', x, period)
%   y = twopole_filter(..., 'nan', 'skip')
%
%   Filters x with the twopole library's two-pole filter: the same bits as
%   the C library, the DLL and every other twopole binding, on every build.
%
%   routine  'SuperSmoother' or 'Highpass' (any letter case).
%   x        a real, full single or double array.  A vector is one series;
%            a matrix is one series a column (time runs down the rows); an
%            N-d array runs along its first dimension that is not 1, as
%            filter() does.  Doubles are rounded once to single on the way
%            in, as the library takes them.
%   period   one whole number from -2147483648 to 2147483647 (0 and
%            negative periods give what the C library gives).
%   'nan'    what a NaN sample does:
%            'propagate' (the default)  it enters the arithmetic, and every
%                                       later output of its series is NaN;
%            'skip'                     it gives NaN at its place and leaves
%                                       the filter as it was: every other
%                                       output is the filter of the series
%                                       with the NaNs taken out.
%
%   y is single, the shape of x.  An empty x gives an empty y.
%
%   Under 'propagate', a NaN sample that turns the rest of its series to NaN
%   gets one warning, twopole:nanPropagates, naming the sample; turn it off
%   with warning('off', 'twopole:nanPropagates').
%
%   Bad arguments stop with an error identifier: twopole:badRoutine,
%   twopole:badPeriod, twopole:badSamples (not single or double, complex,
%   sparse), twopole:badOption, twopole:nargin, twopole:nargout.
%
%   Example:
%     close = 100 + cumsum(randn(1000, 1));
%     smooth = twopole_filter('SuperSmoother', close, 20);
%     cycle = twopole_filter('Highpass', close, 48, 'nan', 'skip');
%
%   To continue a series across calls or sessions, see twopole_state and
%   twopole_advance.  twopole_filter is a MEX function; this file holds its
%   help.
%
%   See also twopole_state, twopole_advance, filter.

% The MEX file of the same name runs in place of this file; this code runs
% only where it was not built.
error('twopole:notBuilt', ['twopole_filter: the MEX file is not built here; build it with ' ...
      'octave/build (see docs/octave.md)']);
