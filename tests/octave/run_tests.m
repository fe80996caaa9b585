% The Octave functions against the C library, bit for bit, and their refusals.
%
%   octave-cli --no-gui tests/octave/run_tests.m MEX_DIR CASES.mat STATES_OUT.mat ROOT
%
% MEX_DIR holds the built functions (octave/build), CASES.mat what
% reference.py prepared from the C library, STATES_OUT.mat is where the
% states that Octave saves go for reference.py to continue, ROOT the
% project's folder (for the DJIA table).  Every output is compared as its
% binary32 bit pattern; NaNs by place (a NaN that the arithmetic makes may
% have any sign and payload).  Exits non-zero on any failure.
1;

function report(ok, label)
    global failures checks
    checks = checks + 1;
    if ~ok
        failures{end + 1} = label;
        fprintf(2, 'FAILED: %s\n', label);
    end
end

function ok = same_bits(y, words)
    % y (single) holds the binary32 words, NaN where they are NaN.
    words = uint32(words(:));
    y = y(:);
    ok = isa(y, 'single') && numel(y) == numel(words);
    if ok
        nan_y = isnan(y);
        nan_w = isnan(typecast(words, 'single'));
        got = typecast(y, 'uint32');
        ok = isequal(nan_y, nan_w) && isequal(got(~nan_y), words(~nan_w));
    end
end

function ok = same_nan_words(y, words)
    % Where the input was NaN under skip, the output is that NaN, bit for bit.
    words = uint32(words(:));
    nan_w = isnan(typecast(words, 'single'));
    got = typecast(single(y(:)), 'uint32');
    ok = isequal(got(nan_w), words(nan_w));
end

function name = routine_name(r)
    names = {'Highpass', 'SuperSmoother'};
    name = names{r};
end

function options = nan_option(policy)
    policies = {'propagate', 'skip'};
    options = {'nan', policies{policy + 1}};
end

function expect_error(code, id)
    % Runs code in the base workspace: it must stop with the identifier id
    % and a message that names the fault.
    try
        evalin('base', [code ';']);
        report(false, sprintf('%s: no error (expected %s)', code, id));
    catch err
        report(strcmp(err.identifier, id) && numel(err.message) > 20 && isempty(strfind(err.message, '%')), ...
               sprintf('%s: gave "%s" (%s), expected %s', code, err.message, err.identifier, id));
    end
end

% The inputs the recorded states were saved and resumed with: prices in
% steps of 1/8, with NaNs under the skip policy.
function value = recorded_input(i, policy)
    value = 100 + 0.125 * mod(i * 37, 41) - 0.5 * mod(i, 3);
    if policy == 1
        value(ismember(i, [3 17 18 44 54])) = NaN;
    end
end

global failures checks
failures = {};
checks = 0;
arguments = argv();
if numel(arguments) ~= 4
    error('usage: run_tests.m MEX_DIR CASES.mat STATES_OUT.mat ROOT');
end
addpath(arguments{1});
load(arguments{2});
states_out = arguments{3};
root = arguments{4};
report(strcmp(which('twopole_filter'), fullfile(arguments{1}, 'twopole_filter.mex')), ...
       'twopole_filter is the built MEX file');
% The many series with NaNs under propagate below each warn; the warning
% has its own checks at the end.
warning('off', 'twopole:nanPropagates');

% ---- the DJIA table: the closes that every surface reproduces -----------
fid = fopen(fullfile(root, 'tests', 'data', 'djia-SuperSmoother20-Highpass48.csv'));
table = textscan(fid, '%s %f %f %f', 'Delimiter', ',', 'HeaderLines', 1);
fclose(fid);
closes = table{2};
expected = {typecast(single(table{4}), 'uint32'), typecast(single(table{3}), 'uint32')};  % Highpass, SuperSmoother
periods = [48 20];
for r = 1:2
    label = sprintf('DJIA %s(%d)', routine_name(r), periods(r));
    report(same_bits(twopole_filter(routine_name(r), closes, periods(r)), expected{r}), [label ', doubles']);
    report(same_bits(twopole_filter(upper(routine_name(r)), single(closes)', periods(r)), expected{r}), ...
           [label ', a row of singles']);
    panel = twopole_filter(routine_name(r), [flipud(closes), closes, 2 * closes], periods(r));
    report(same_bits(panel(:, 2), expected{r}), [label ', one column of three']);
    s = twopole_state(routine_name(r), periods(r));
    pieces = {closes(1:1), closes(2:2), closes(3:699), zeros(0, 1), closes(700:700), closes(701:2000), closes(2001:end)};
    y = [];
    for k = 1:numel(pieces)
        [out, s] = twopole_advance(s, pieces{k});
        y = [y; out];
    end
    report(same_bits(y, expected{r}), [label ', in pieces through a state']);
end

% ---- series against the C library ---------------------------------------
saved = zeros(64, numel(cases), 'uint8');
for i = 1:numel(cases)
    c = cases(i);
    words = c.input;
    x = typecast(uint32(words), 'single');
    options = nan_option(c.policy);
    label = sprintf('case %d: %s(%d), nan %s, %d samples', i, routine_name(c.routine), c.period, options{2}, numel(x));
    y = twopole_filter(routine_name(c.routine), x, c.period, options{:});
    report(same_bits(y, c.expected) && isequal(size(y), size(x)), [label ', singles']);
    report(same_bits(twopole_filter(routine_name(c.routine), double(x)', c.period, options{:}), c.expected), ...
           [label ', a row of doubles']);
    if c.policy == 1
        report(same_nan_words(y, words), [label ', a skipped NaN keeps its bits']);
    end
    % The state after the first part: the same bytes as the C library's
    % TwoPoleSave, and the C library's saved state continues in Octave.
    s = twopole_state(routine_name(c.routine), c.period, options{:});
    [head, s] = twopole_advance(s, x(1:c.split));
    saved(:, i) = s;
    report(isequal(s, c.saved(:)), [label ', saved bytes as the C library saves them']);
    [tail, after] = twopole_advance(c.saved, x(c.split + 1:end));
    report(same_bits([head; tail], c.expected), [label ', continued from the C library''s state']);
    info = twopole_state(after);
    report(strcmp(info.routine, routine_name(c.routine)) && info.period == c.period && ...
           strcmp(info.nan, options{2}) && isa(info.samples, 'int64') && ...
           info.samples == sum(~(c.policy == 1 & isnan(x))), [label ', described']);
end
save('-mat7-binary', states_out, 'saved');

for i = 1:numel(doubles)
    d = doubles(i);
    options = nan_option(d.policy);
    label = sprintf('doubles %d: %s(%d)', i, routine_name(d.routine), d.period);
    report(same_bits(twopole_filter(routine_name(d.routine), d.input, d.period, options{:}), d.expected), ...
           [label ', rounded once to single']);
end

% ---- panels: a matrix's columns, and a matrix of states ------------------
for i = 1:numel(panels)
    p = panels(i);
    x = reshape(typecast(uint32(p.input(:)), 'single'), size(p.input));
    options = nan_option(p.policy);
    name = routine_name(p.routine);
    label = sprintf('panel %d: %s(%d), %dx%d', i, name, p.period, rows(x), columns(x));
    if rows(x) > 1
        y = twopole_filter(name, x, p.period, options{:});
        report(same_bits(y, p.expected) && isequal(size(y), size(x)), [label ', columns']);
        report(same_bits(twopole_filter(name, double(x), p.period, options{:}), p.expected), [label ', doubles']);
    else
        % A row is one series to twopole_filter, as to filter(); to a
        % 64-by-N matrix of states it is one new sample for each.
        y = twopole_filter(name, x, p.period, options{:});
        report(isequal(typecast(y, 'uint32'), typecast(twopole_filter(name, x', p.period, options{:})', 'uint32')), ...
               [label ', a row is one series']);
    end
    states = repmat(twopole_state(name, p.period, options{:}), 1, columns(x));
    half = floor(rows(x) / 2);
    [top, states] = twopole_advance(states, x(1:half, :));
    [bottom, states] = twopole_advance(states, double(x(half + 1:end, :)));
    report(same_bits([top; bottom], p.expected) && isequal(size(states), [64, columns(x)]), ...
           [label ', a 64-by-N matrix of states in two parts']);
    last = columns(x);
    [one, s] = twopole_advance(twopole_state(name, p.period, options{:}), x(:, last));
    report(same_bits(one, p.expected(:, last)) && isequal(s, states(:, last)), [label ', its last column alone']);
end
% N-d arrays run along their first dimension that is not 1, as filter() does.
x = single(reshape(100 + (1:60) / 7, 3, 4, 5));
y = twopole_filter('Highpass', x, 10);
z = twopole_filter('Highpass', reshape(x, 3, 20), 10);
report(isequal(size(y), size(x)) && isequal(typecast(y(:), 'uint32'), typecast(z(:), 'uint32')), 'a 3x4x5 array by columns');
y = twopole_filter('SuperSmoother', reshape(x, 1, 12, 5), 10);
z = twopole_filter('SuperSmoother', reshape(x, 12, 5), 10);
report(isequal(size(y), [1 12 5]) && isequal(typecast(y(:), 'uint32'), typecast(z(:), 'uint32')), 'a 1x12x5 array along its second dimension');
for shape = {[0 0], [1 0], [0 1], [0 3], [3 0 2]}
    e = twopole_filter('SuperSmoother', zeros(shape{1}), 20);
    report(isa(e, 'single') && isequal(size(e), shape{1}), sprintf('an empty %s array gives one of its shape', mat2str(shape{1})));
end
[e, s] = twopole_advance(twopole_state('Highpass', 48), zeros(1, 0));
report(isa(e, 'single') && isempty(e) && twopole_state(s).samples == 0, 'an empty series leaves a state as it was');

% ---- the rounding fixtures: a hair from a binary32 rounding boundary -----
% They catch an unsafe build only with the feedbacks they were searched
% with (a math library that rounds exp() or cos() otherwise moves them).
fixtures_checked = 0;
for i = 1:numel(rounding)
    f = rounding(i);
    name = routine_name(f.routine);
    s = twopole_state(name, f.period);
    if ~isequal(s(33:48), f.feedbacks(:))
        continue;
    end
    fixtures_checked = fixtures_checked + 1;
    x = typecast(uint32(f.input), 'single');
    label = sprintf('rounding fixture %d: %s(%d)', i, name, f.period);
    y = twopole_filter(name, x, f.period);
    report(typecast(y(6), 'uint32') == f.last, [label ', one series']);
    y = twopole_filter(name, [x, x, x], f.period);
    report(all(typecast(y(6, :), 'uint32') == f.last), [label ', three columns']);
    [y, s] = twopole_advance(s, x(1:5));
    y = twopole_advance(s, x(6));
    report(typecast(y, 'uint32') == f.last, [label ', the last sample through a state']);
end
report(fixtures_checked > 0, 'the rounding fixtures apply on this machine (its exp() and cos() give the searched feedbacks)');
fprintf('rounding fixtures checked: %d of %d\n', fixtures_checked, numel(rounding));

% ---- the recorded saved states, written by the C library ----------------
for i = 1:numel(recorded)
    r = recorded(i);
    options = nan_option(r.policy);
    label = sprintf('recorded state %d: %s(%d), nan %s', i, routine_name(r.routine), r.period, options{2});
    [y, s] = twopole_advance(r.saved, recorded_input(50:59, r.policy)');
    report(same_bits(y, r.next), [label ', resumes with the recorded outputs']);
    [~, again] = twopole_advance(r.saved, []);
    % The same fields, whatever layout version this build writes (bytes 5-6)
    % and its checksum (13-16).
    fields = [1:4, 7:12, 17:64];
    report(isequal(again(fields), r.saved(fields)), [label ', saved again with the same fields']);
    info = twopole_state(r.saved);
    report(info.samples == typecast(r.saved(17:24), 'int64'), [label ', its sample count']);
end

% ---- the warm-up count, the C library's own -------------------------------
same = true;
for i = 1:numel(warmups)
    w = warmups(i);
    same = same && isequal(twopole_warmup(routine_name(w.routine), w.period, w.tol), w.count);
end
report(same, sprintf('twopole_warmup gives the C library''s count, %d cases', numel(warmups)));
report(twopole_warmup('supersmoother', int8(20)) == twopole_warmup('Highpass', 20, 1e-3), ...
       'twopole_warmup: tol 1e-3 by default, both routines alike');

% ---- hostile arguments: each refused with its identifier -----------------
s = twopole_state('SuperSmoother', 20);
x = 100 + (1:30)';
assignin('base', 's', s);
assignin('base', 'x', x);
version = double(s(5)) + 256 * double(s(6));
% The same state in layout version 1, which has no checksum to stand before
% the check of each field changed below.
v1 = s;
v1(5:6) = [1; 0];
v1(13:16) = 0;
assignin('base', 'v1', v1);
report(twopole_state(v1).samples == 0, 'a state in layout version 1 loads');
refusals = {
    'twopole_filter()', 'twopole:nargin'
    'twopole_filter(''SuperSmoother'', x)', 'twopole:nargin'
    'twopole_filter(''SuperSmoother'', x, 20, ''nan'', ''skip'', ''nan'')', 'twopole:badOption'
    '[a, b] = twopole_filter(''SuperSmoother'', x, 20)', 'twopole:nargout'
    'twopole_filter(''Lowpass'', x, 20)', 'twopole:badRoutine'
    'twopole_filter(''Super Smoother'', x, 20)', 'twopole:badRoutine'
    'twopole_filter('''', x, 20)', 'twopole:badRoutine'
    'twopole_filter(2, x, 20)', 'twopole:badRoutine'
    'twopole_filter({''SuperSmoother''}, x, 20)', 'twopole:badRoutine'
    'twopole_filter([''Highpass''; ''Highpass''], x, 20)', 'twopole:badRoutine'
    'twopole_filter(''SuperSmoother'', ''prices'', 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', int32(x), 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', x > 100, 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', complex(x, 1), 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', complex(x, 0), 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', sparse(x), 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', {x}, 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', struct(''x'', x), 20)', 'twopole:badSamples'
    'twopole_filter(''SuperSmoother'', x, NaN)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, Inf)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, -Inf)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, 20.5)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, [10 20])', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, [])', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, ''20'')', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, true)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, complex(20, 1))', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, sparse(20))', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, 2^31)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, -2^31 - 1)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, int64(2)^40)', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, {20})', 'twopole:badPeriod'
    'twopole_filter(''SuperSmoother'', x, 20, ''nan'')', 'twopole:badOption'
    'twopole_filter(''SuperSmoother'', x, 20, ''nan'', ''maybe'')', 'twopole:badOption'
    'twopole_filter(''SuperSmoother'', x, 20, ''nan'', 1)', 'twopole:badOption'
    'twopole_filter(''SuperSmoother'', x, 20, ''nans'', ''skip'')', 'twopole:badOption'
    'twopole_filter(''SuperSmoother'', x, 20, 5, ''skip'')', 'twopole:badOption'
    'twopole_state(''SuperSmoother'')', 'twopole:nargin'
    'twopole_state()', 'twopole:nargin'
    'twopole_state(''Bandpass'', 20)', 'twopole:badRoutine'
    'twopole_state(''Highpass'', NaN)', 'twopole:badPeriod'
    'twopole_state(''Highpass'', 48, ''nan'', ''drop'')', 'twopole:badOption'
    '[a, b] = twopole_state(''Highpass'', 48)', 'twopole:nargout'
    'twopole_state(double(s))', 'twopole:badState'
    'twopole_state(int8(s))', 'twopole:badState'
    'twopole_advance(s)', 'twopole:nargin'
    'twopole_advance(s, x, x)', 'twopole:nargin'
    '[a, b, c] = twopole_advance(s, x)', 'twopole:nargout'
    'twopole_advance(double(s), x)', 'twopole:badState'
    'twopole_advance(s(1:63), x)', 'twopole:badState'
    'twopole_advance([s; uint8(0)], x)', 'twopole:badState'
    'twopole_advance(uint8([]), x)', 'twopole:badState'
    'twopole_advance(reshape([s; s], 32, 4), x)', 'twopole:badState'
    'twopole_advance(zeros(64, 1, ''uint8''), x)', 'twopole:badState'
    'twopole_advance([s(1:4); uint8(99); s(6:end)], x)', 'twopole:badState'
    'twopole_advance([v1(1:6); uint8(3); v1(8:end)], x)', 'twopole:badState'
    'twopole_advance([v1(1:7); uint8(2); v1(9:end)], x)', 'twopole:badState'
    'twopole_advance([v1(1:23); uint8(128); v1(25:end)], x)', 'twopole:badState'
    'twopole_advance([s, s(end:-1:1)], [x, x])', 'twopole:badState'
    'twopole_advance(s, complex(x, 1))', 'twopole:badSamples'
    'twopole_advance(s, sparse(x))', 'twopole:badSamples'
    'twopole_advance(s, int16(x))', 'twopole:badSamples'
    'twopole_advance(s, [x, x])', 'twopole:badShape'
    'twopole_advance(s, ones(2, 2, 2))', 'twopole:badShape'
    'twopole_advance([s, s], [x, x, x])', 'twopole:badShape'
    'twopole_advance([s, s], x)', 'twopole:badShape'
    'twopole_warmup(''SuperSmoother'')', 'twopole:nargin'
    'twopole_warmup(''SuperSmoother'', 20, 1e-3, 1)', 'twopole:nargin'
    'twopole_warmup(''Lowpass'', 20)', 'twopole:badRoutine'
    'twopole_warmup(''SuperSmoother'', 0)', 'twopole:badPeriod'
    'twopole_warmup(''SuperSmoother'', -5)', 'twopole:badPeriod'
    'twopole_warmup(''SuperSmoother'', 20.5)', 'twopole:badPeriod'
    'twopole_warmup(''SuperSmoother'', 20, 0)', 'twopole:badTolerance'
    'twopole_warmup(''SuperSmoother'', 20, 1)', 'twopole:badTolerance'
    'twopole_warmup(''SuperSmoother'', 20, NaN)', 'twopole:badTolerance'
    'twopole_warmup(''SuperSmoother'', 20, [1e-3 1e-4])', 'twopole:badTolerance'
    'twopole_warmup(''SuperSmoother'', 20, ''0.001'')', 'twopole:badTolerance'
    'twopole_warmup(''SuperSmoother'', 20, complex(1e-3, 1))', 'twopole:badTolerance'
};
for i = 1:rows(refusals)
    expect_error(refusals{i, 1}, refusals{i, 2});
end
% The reserved field of version 1 is version 2's checksum; a changed
% coefficient is caught by the checksum alone.
damaged = v1;
damaged(13) = bitxor(damaged(13), 1);
coefficient = s;
coefficient(30) = bitxor(coefficient(30), 1);
assignin('base', 'damaged', damaged);
assignin('base', 'coefficient', coefficient);
expect_error('twopole_advance(damaged, x)', 'twopole:badState');
if version == 1
    report(numel(twopole_advance(coefficient, x)) == numel(x), 'version 1 has no checksum: a changed coefficient loads');
else
    expect_error('twopole_advance(coefficient, x)', 'twopole:damagedState');
    expect_error('twopole_state(coefficient)', 'twopole:damagedState');
    signed = s;
    signed(13) = bitxor(signed(13), 1);
    assignin('base', 'signed', signed);
    expect_error('twopole_advance(signed, x)', 'twopole:damagedState');
end
try
    twopole_advance([s, s, coefficient, damaged], [x, x, x, x]);
catch err
    report(~isempty(strfind(err.message, 'state 3 of 4')) || ~isempty(strfind(err.message, 'state 4 of 4')), ...
           sprintf('a refused state among many is named by its column: "%s"', err.message));
end
% What is accepted: any letter case, any real numeric class of period.
y = twopole_filter('SuperSmoother', x, 20);
report(same_bits(twopole_filter('supersmoother', x, int32(20)), typecast(y, 'uint32')), 'lower case, an int32 period');
report(same_bits(twopole_filter('SUPERSMOOTHER', x, single(20), 'NaN', 'Propagate'), typecast(y, 'uint32')), ...
       'upper case, a single period, the option in any case');
report(same_bits(twopole_filter('SuperSmoother', x, uint8(20), 'nan', 'skip', 'nan', 'propagate'), typecast(y, 'uint32')), ...
       'the last of a repeated option holds');
% The interpreter goes on, with the process's arithmetic as it was: no
% flush-to-zero from a fast-math start-up routine in a MEX file.
report(same_bits(twopole_filter('SuperSmoother', x, 20), typecast(y, 'uint32')), 'a call after every refusal');
report(realmin / 4 > 0, 'subnormal doubles survive in the interpreter');
report(twopole_filter('Highpass', single([1e-40; 2e-40; 3e-40]), 10)(3) ~= 0, 'subnormal singles survive in the filter');

% A zeros() of the user's own before Octave's on the path: the result is
% made another way, never written into whatever that gives.
shadow = tempname();
mkdir(shadow);
fid = fopen(fullfile(shadow, 'zeros.m'), 'w');
fprintf(fid, 'function z = zeros(varargin)\n  z = uint8(1);\nend\n');
fclose(fid);
warning('off', 'Octave:shadowed-function');
addpath(shadow);
report(isequal(zeros(2), uint8(1)), 'the zeros() of the user''s own is the one called');
shadowed = twopole_filter('SuperSmoother', x, 20);
rmpath(shadow);
confirm_recursive_rmdir(false);
rmdir(shadow, 's');
report(same_bits(shadowed, typecast(y, 'uint32')) && isequal(size(shadowed), size(x)), 'a zeros() of the user''s own');

% ---- the warning when a NaN blanks the rest of a series -------------------
warning('on', 'twopole:nanPropagates');
warnings = {
    'twopole_filter(''SuperSmoother'', [1; 2; 3; NaN; 5; 6], 3)', 'x(4) is NaN', 'from 4 on'
    'twopole_filter(''Highpass'', single([NaN 2 3 4 5]), 3)', 'x(1) is NaN', 'from 3 on'
    'twopole_filter(''SuperSmoother'', [ones(6, 1), [1; 2; NaN; 4; 5; 6]], 3)', 'x(3, 2) is NaN', 'from 3 on'
    'twopole_filter(''SuperSmoother'', [1; 2; 3; 4; NaN], 3)', 'x(5) is NaN', 'from 5 on'
    'twopole_filter(''SuperSmoother'', [1; 2; NaN; 4; 5], 3, ''nan'', ''skip'')', '', ''
    'twopole_filter(''SuperSmoother'', [1; 2; 3; 4; 5], 3)', '', ''
    'twopole_filter(''SuperSmoother'', [1; NaN], 3)', '', ''
};
for i = 1:rows(warnings)
    lastwarn('');
    shown = evalc(warnings{i, 1});  % what the user sees, kept out of the log
    [message, id] = lastwarn();
    if isempty(warnings{i, 2})
        report(isempty(message), sprintf('%s: no warning, but "%s"', warnings{i, 1}, message));
    else
        report(strcmp(id, 'twopole:nanPropagates') && ~isempty(strfind(shown, message)) && ...
               ~isempty(strfind(message, warnings{i, 2})) && ...
               ~isempty(strfind(message, warnings{i, 3})) && ~isempty(strfind(message, '''nan'', ''skip''')), ...
               sprintf('%s: warned "%s" (%s)', warnings{i, 1}, message, id));
    end
end
warning('off', 'twopole:nanPropagates');
lastwarn('');
twopole_filter('SuperSmoother', [1; 2; 3; NaN; 5; 6], 3);
report(isempty(lastwarn()), 'the warning turned off by its identifier');

% ---- help ------------------------------------------------------------------
for name = {'twopole_filter', 'twopole_state', 'twopole_advance', 'twopole_warmup'}
    text = evalc(['help ' name{1}]);
    report(~isempty(strfind(text, [name{1} '('])) && ~isempty(strfind(text, 'See also')), ['help ' name{1}]);
end

fprintf('%d checks, %d failed\n', checks, numel(failures));
if ~isempty(failures)
    exit(1);
end
