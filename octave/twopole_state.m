% TWOPOLE_STATE  A twopole filter that continues: its state as 64 saved bytes.
%
%   s = twopole_state('SuperSmoother', period)
%   s = twopole_state('Highpass', period, 'nan', 'skip')
%   info = twopole_state(s)
%
%   s = twopole_state(routine, period, ...) gives a fresh filter (routine,
%   period and 'nan' as in twopole_filter) as a 64-by-1 uint8 column: the
%   saved bytes of the library's continuing module.  Feed it samples with
%   twopole_advance.  Feeding a series in pieces, split anywhere, gives bit
%   for bit what one call of twopole_filter on the whole series gives.
%
%   The bytes are the state.  save and load keep it across sessions, and
%   they are the same on every platform and in every twopole binding:
%   fwrite(f, s, 'uint8') writes what Python's twopole.Filter.load, R's
%   as_twopole_state, the SQL functions and the C function TwoPoleLoad
%   read, and s = fread(f, 64, 'uint8=>uint8') reads what they saved.
%   Concatenate states side by side, [s1, s2, s3], for a 64-by-N matrix of
%   states that twopole_advance takes with the N columns of a matrix.
%
%   info = twopole_state(s) says what saved bytes hold: a struct (a 1-by-N
%   struct array for 64-by-N states) with fields routine, period, nan and
%   samples (the samples taken, NaNs skipped not counted, as int64).
%
%   Bytes that no state holds stop with twopole:badState (the fault named:
%   size, tag, layout version, routine, NaN policy, sample count), or
%   twopole:damagedState when the checksum of the bytes does not match.
%
%   Example:
%     s = twopole_state('SuperSmoother', 20);
%     [today, s] = twopole_advance(s, closesToday);
%     save('smoother.mat', 's');
%     ... tomorrow ...
%     load('smoother.mat');
%     [tomorrow, s] = twopole_advance(s, closesTomorrow);
%
%   See also twopole_advance, twopole_filter.

% The MEX file of the same name runs in place of this file; this code runs
% only where it was not built.
error('twopole:notBuilt', ['twopole_state: the MEX file is not built here; build it with ' ...
      'octave/build (see docs/octave.md)']);
