% twopole_filter against Octave's own filter(b, a, x) with a two-pole a, in
% one Octave session: one series of N samples (default 1e7), as doubles and
% as singles, and the same samples as 1,000 columns.  Each call is timed
% ROUNDS times (default 7); the best and the median are shown, and the ratio
% of the medians.  The time of single(x) alone, the allocation and first
% writing of a single result of that length, is the floor of any call here.
%
%   octave-cli bench/octave_filter.m MEX_DIR [N] [ROUNDS]
%
% The filter() call is given the SuperSmoother's own two poles (the
% coefficients of a state of period 20), so both do the same recursion;
% filter() does it in doubles with no rounding to binary32 between steps.
1;

function t = times(f, rounds)
    t = zeros(rounds, 1);
    for k = 1:rounds
        tic;
        f();
        t(k) = toc;
    end
end

arguments = argv();
addpath(arguments{1});
n = 1e7;
rounds = 7;
if numel(arguments) >= 2, n = str2double(arguments{2}); end
if numel(arguments) >= 3, rounds = str2double(arguments{3}); end
randn('seed', 36);
x = 100 + cumsum(randn(n, 1));
xs = single(x);
panel = reshape(x, [], 1000);

% The SuperSmoother's gain and feedbacks, from the saved bytes of a state.
s = twopole_state('SuperSmoother', 20);
gain = typecast(s(25:32), 'double');
c1 = typecast(s(33:40), 'double');
c2 = typecast(s(41:48), 'double');
b = [gain / 2, gain / 2];
a = [1, -c1, -c2];

calls = {
    'twopole_filter(''SuperSmoother'', x, 20)', @() twopole_filter('SuperSmoother', x, 20)
    'twopole_filter(''SuperSmoother'', single(x), 20)', @() twopole_filter('SuperSmoother', xs, 20)
    'twopole_filter(''Highpass'', x, 48)', @() twopole_filter('Highpass', x, 48)
    'filter(b, a, x)', @() filter(b, a, x)
    'filter(single(b), single(a), single(x))', @() filter(single(b), single(a), xs)
    'single(x), the floor', @() single(x)
    'twopole_filter(''SuperSmoother'', panel, 20), 1000 columns', @() twopole_filter('SuperSmoother', panel, 20)
    'filter(b, a, panel), 1000 columns', @() filter(b, a, panel)
};
fprintf('%d samples, best and median of %d rounds, Octave %s\n', n, rounds, version());
medians = zeros(rows(calls), 1);
for i = 1:rows(calls)
    t = times(calls{i, 2}, rounds);
    medians(i) = median(t);
    fprintf('%-62s best %7.1f ms  median %7.1f ms  %5.2f ns a sample\n', calls{i, 1}, 1e3 * min(t), ...
            1e3 * medians(i), 1e9 * medians(i) / n);
end
fprintf('twopole_filter / filter, medians: one series of doubles %.2f, of singles %.2f, 1000 columns %.2f\n', ...
        medians(1) / medians(4), medians(2) / medians(5), medians(7) / medians(8));
