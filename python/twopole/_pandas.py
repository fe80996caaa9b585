"""pandas in, pandas out: the same index, the columns labelled.  Imported only
when a pandas object is passed, so the module works without pandas."""
import numpy as np
import pandas as pd

from . import _arrays, _checks


def _values(obj):
    """The samples of a Series or DataFrame as float32 (missing values of the
    nullable dtypes as NaN); TypeError for a column that is not numeric."""
    columns = [obj] if isinstance(obj, pd.Series) else [obj.iloc[:, k] for k in range(obj.shape[1])]
    for column in columns:
        if not pd.api.types.is_numeric_dtype(column.dtype) or pd.api.types.is_complex_dtype(column.dtype):
            label = f"column {column.name!r}" if isinstance(obj, pd.DataFrame) else "the Series"
            raise TypeError(f"x: {label} must hold real numbers, not {column.dtype}")
    return obj.to_numpy(dtype=np.float32, na_value=np.nan)


def run(routine, name, x, period, axis, nan, threads):
    if not (isinstance(axis, (int, np.integer)) and not isinstance(axis, bool) and axis in (0, -1)):
        raise ValueError(f"axis: a pandas {type(x).__name__} is filtered along its index, so axis must be 0 "
                         f"or -1, not {axis!r} (pass x.to_numpy() to choose another axis)")
    periods, sweep = _checks.periods(period)
    values = _values(x)
    result = _arrays.filtered(routine, name, values, _checks.Periods(periods, sweep), 0, nan, threads)
    if isinstance(x, pd.Series):
        if not sweep:
            return pd.Series(result, index=x.index, name=f"{name}({int(periods[0])})")
        return pd.DataFrame(result.T, index=x.index, columns=pd.Index(periods.tolist(), name="period"))
    if not sweep:
        return pd.DataFrame(result, index=x.index, columns=x.columns)
    # result[k] is (time, column) for periods[k]; the columns go (period, column).
    columns = pd.MultiIndex.from_product([periods.tolist(), x.columns], names=["period", x.columns.name])
    data = np.moveaxis(result, 0, 1).reshape(len(x.index), periods.size * len(x.columns))
    return pd.DataFrame(data, index=x.index, columns=columns)
