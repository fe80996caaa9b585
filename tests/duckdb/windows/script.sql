-- Run by both engines, Linux's and Windows', after each LOADs its own
-- extension: tests/duckdb/run compares their outputs, which must be the
-- same to the bit.
PRAGMA version;
CREATE TABLE djia AS SELECT * FROM read_csv('tests/data/djia-SuperSmoother20-Highpass48.csv', header = true,
    columns = {'date': 'DATE', 'close': 'DOUBLE', 'ss': 'VARCHAR', 'hp': 'VARCHAR'});
SELECT supersmoother(list(close ORDER BY date), 20), highpass(list(close::FLOAT ORDER BY date), 48) FROM djia;
SELECT supersmoother_state(list(close ORDER BY date), 20), highpass_state(list(close ORDER BY date), 48) FROM djia;
SELECT supersmoother([1.0, NULL, 3.0, 4.5, NULL, 2.0]::DOUBLE[], 3, supersmoother_state([5.0, 6.0]::DOUBLE[], 3));
SELECT highpass([18014399583223809, -7, 12]::BIGINT[], 5);
SELECT supersmoother([1.0]::DOUBLE[], 2.5);
SELECT highpass([1.0]::DOUBLE[], 20, supersmoother_state([1.0]::DOUBLE[], 20));
SELECT supersmoother([1.0]::DOUBLE[], 20, from_hex('0011'));
SELECT [e.value FOR e IN supersmoother_by_date(list({'date': date, 'close': close}), 20)],
       [e.value FOR e IN highpass_by_date(list({'date': date, 'close': close::FLOAT}), 48)]
FROM (SELECT * FROM djia ORDER BY hash(date));
SELECT supersmoother_state_by_date(list({'date': date, 'close': close}), 20),
       highpass_state_by_date(list({'date': epoch_us(date::TIMESTAMP) + (hash(date) % 1000)::BIGINT, 'close': close}), 48)
FROM djia;
SELECT highpass_by_date([{'date': DATE '2024-01-02', 'close': 1.5}, {'date': DATE '2024-01-02', 'close': 2.5}], 20);
SELECT twopole_version();
