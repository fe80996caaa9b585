/*
 * twopole.c -- the twopole filters inside PostgreSQL: supersmoother and
 * highpass (the output at each row), supersmoother_state and highpass_state
 * (the saved state after each row), all aggregates, so that PostgreSQL
 * itself runs them over each row's window frame.
 *
 * An aggregate, rather than a WINDOW function, because the frame is
 * PostgreSQL's to walk: with a frame that starts at UNBOUNDED PRECEDING it
 * feeds each new row once to the transition function below (O(1) a row);
 * with a moving frame it starts the aggregate afresh at the frame's first
 * row, so each row gets the routine's bits over its frame; peers, GROUPS and
 * EXCLUDE are its own rules.  A saved state continues only a frame from
 * UNBOUNDED PRECEDING (it is the history before the partition's first row),
 * and the window tells the first row which frame it is in.  The functions
 * are also plain aggregates: supersmoother(close, 20 ORDER BY day) is the
 * last row's output.
 *
 * The arithmetic is the library's, through twopole_stream's C functions:
 * each row is one TwoPoleAdvance of one sample on the partition's state.
 */
#include "postgres.h"

#include "fmgr.h"
#include "nodes/execnodes.h"
#include "nodes/parsenodes.h"
#include "utils/builtins.h"

#include <math.h>
#include <string.h>

#include "twopole_stream.h"

PG_MODULE_MAGIC;

/* The transition state: one filter running through a frame. */
typedef struct Filter
{
	TwoPoleState state;
	double		period;			/* the first row's period, checked on every row */
	float		output;			/* the output at the last row taken */
	bool		outputNull;		/* the last row's x was NULL (or no row yet) */
	bool		resumed;		/* the 3-argument form: a state argument was given */
	bool		savedNull;		/* ... and it was NULL: a fresh start */
	unsigned char saved[TWOPOLE_SAVED_SIZE];	/* ... or its bytes */
} Filter;

/* What each aggregate is: its name for messages, its routine, whether it
 * resumes from a state argument. */
typedef struct Aggregate
{
	const char *name;
	int32		routine;
	bool		resumes;
} Aggregate;

static const char *
number_text(double value)
{
	return DatumGetCString(DirectFunctionCall1(float8out, Float8GetDatum(value)));
}

/* The period: a whole number in the 32-bit range, never NULL. */
static int32
period_argument(FunctionCallInfo fcinfo, const Aggregate *aggregate)
{
	double		period;

	if (PG_ARGISNULL(2))
		ereport(ERROR,
				(errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
				 errmsg("%s: period: must be a whole number, got NULL", aggregate->name)));
	period = PG_GETARG_FLOAT8(2);
	/* NaN and the infinities fail the first test. */
	if (!(isfinite(period) && period == floor(period)))
		ereport(ERROR,
				(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
				 errmsg("%s: period: must be a whole number, got %s", aggregate->name, number_text(period))));
	if (period < PG_INT32_MIN || period > PG_INT32_MAX)
		ereport(ERROR,
				(errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
				 errmsg("%s: period: must be a whole number from -2147483648 to 2147483647, got %s",
						aggregate->name, number_text(period))));
	return (int32) period;
}

static const char *
routine_name(int32 routine)
{
	return routine == TWOPOLE_HIGHPASS ? "highpass" : "supersmoother";
}

/* TwoPoleLoad's refusal, with the byte that caused it named. */
static void
report_bad_state(const Aggregate *aggregate, int status, const unsigned char *bytes, size_t size)
{
	const char *name = aggregate->name;

	switch (status)
	{
		case TWOPOLE_ERROR_SAVED_SIZE:
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
					 errmsg("%s: state: must be %d bytes, got %zu", name, TWOPOLE_SAVED_SIZE, size)));
			break;
		case TWOPOLE_ERROR_SAVED_TAG:
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
					 errmsg("%s: state: is not a saved twopole state (its first 4 bytes are not \"TPst\")", name)));
			break;
		case TWOPOLE_ERROR_SAVED_VERSION:
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
					 errmsg("%s: state: has layout version %d, and this extension reads version %d",
							name, bytes[4] | bytes[5] << 8, TWOPOLE_SAVED_VERSION)));
			break;
		case TWOPOLE_ERROR_ROUTINE:
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
					 errmsg("%s: state: has unknown routine %d (1 is highpass, 2 supersmoother)",
							name, bytes[6])));
			break;
		case TWOPOLE_ERROR_NAN_POLICY:
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
					 errmsg("%s: state: has unknown missing-value policy %d (0 or 1)",
							name, bytes[7])));
			break;
		default:
			/* TWOPOLE_ERROR_SAVED_FIELD: the sample count (its sign in
			 * byte 23, little-endian) or the reserved field. */
			if (bytes[23] & 0x80)
				ereport(ERROR,
						(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
						 errmsg("%s: state: has a negative sample count", name)));
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
					 errmsg("%s: state: has a reserved field (bytes 12 to 15) that is not zero", name)));
	}
}

/* The first row of a frame: a fresh filter, or the state argument's. */
static Filter *
start_filter(FunctionCallInfo fcinfo, const Aggregate *aggregate, MemoryContext context)
{
	int32		period = period_argument(fcinfo, aggregate);
	Filter	   *filter = MemoryContextAllocZero(context, sizeof(Filter));

	filter->period = period;
	filter->outputNull = true;
	filter->resumed = aggregate->resumes;
	filter->savedNull = !aggregate->resumes || PG_ARGISNULL(3);
	if (filter->savedNull)
	{
		TwoPoleStart(&filter->state, aggregate->routine, period, TWOPOLE_NAN_PROPAGATE);
		return filter;
	}

	/*
	 * A saved state is the history before the partition's first row.  A
	 * frame whose start moves is filtered from its own first row, which has
	 * no saved history to continue, so the two do not go together.
	 */
	if (fcinfo->context && IsA(fcinfo->context, WindowAggState) &&
		!(((WindowAggState *) fcinfo->context)->frameOptions & FRAMEOPTION_START_UNBOUNDED_PRECEDING))
		ereport(ERROR,
				(errcode(ERRCODE_WINDOWING_ERROR),
				 errmsg("%s: state: continues only a frame that starts at UNBOUNDED PRECEDING, "
						"and this frame's start moves", aggregate->name)));

	{
		bytea	   *saved = PG_GETARG_BYTEA_PP(3);
		const unsigned char *bytes = (const unsigned char *) VARDATA_ANY(saved);
		size_t		size = VARSIZE_ANY_EXHDR(saved);
		int			status = TwoPoleLoad(&filter->state, bytes, size);

		if (status != TWOPOLE_OK)
			report_bad_state(aggregate, status, bytes, size);
		if (filter->state.routine != aggregate->routine)
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("%s: state: was saved by %s, not %s",
							aggregate->name, routine_name(filter->state.routine),
							routine_name(aggregate->routine))));
		if (filter->state.period != period)
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("%s: state: was saved with period %d, but period is %d",
							aggregate->name, filter->state.period, period)));
		memcpy(filter->saved, bytes, TWOPOLE_SAVED_SIZE);
	}
	return filter;
}

/* Every later row: the same period, and the same state argument. */
static void
check_row(FunctionCallInfo fcinfo, const Aggregate *aggregate, const Filter *filter)
{
	if (PG_ARGISNULL(2) || PG_GETARG_FLOAT8(2) != filter->period)
	{
		/* A NULL, a fraction or a period out of range is said as such. */
		int32		period = period_argument(fcinfo, aggregate);

		ereport(ERROR,
				(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
				 errmsg("%s: period: must be the same on every row of a partition, got %d after %d",
						aggregate->name, period, (int32) filter->period)));
	}
	if (filter->resumed)
	{
		bool		same;

		if (PG_ARGISNULL(3))
			same = filter->savedNull;
		else
		{
			bytea	   *saved = PG_GETARG_BYTEA_PP(3);

			same = !filter->savedNull && VARSIZE_ANY_EXHDR(saved) == TWOPOLE_SAVED_SIZE &&
				memcmp(VARDATA_ANY(saved), filter->saved, TWOPOLE_SAVED_SIZE) == 0;
		}
		if (!same)
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("%s: state: must be the same on every row of a partition", aggregate->name)));
	}
}

/* One row: the frame's filter takes x (already binary32), or, for a NULL
 * x, stays as it is and the row's output is NULL. */
static Datum
take_row(FunctionCallInfo fcinfo, const Aggregate *aggregate, bool xNull, float x)
{
	MemoryContext context;
	Filter	   *filter;

	if (!AggCheckCallContext(fcinfo, &context))
		ereport(ERROR,
				(errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
				 errmsg("%s: called outside an aggregate", aggregate->name)));
	if (PG_ARGISNULL(0))
		filter = start_filter(fcinfo, aggregate, context);
	else
	{
		filter = (Filter *) PG_GETARG_POINTER(0);
		check_row(fcinfo, aggregate, filter);
	}
	filter->outputNull = xNull;
	if (!xNull)
		TwoPoleAdvance(&filter->state, &x, 1, &filter->output);
	PG_RETURN_POINTER(filter);
}

/* x as binary32: real as it is; double precision, integer, bigint and
 * numeric rounded to nearest once, as a cast to real rounds them (bigint
 * straight from the integer, not through a double, which would round twice
 * above 2^53). */
#define X_REAL() PG_GETARG_FLOAT4(1)
#define X_DOUBLE() ((float) PG_GETARG_FLOAT8(1))
#define X_INTEGER() ((float) PG_GETARG_INT32(1))
#define X_BIGINT() ((float) PG_GETARG_INT64(1))
#define X_NUMERIC() DatumGetFloat4(DirectFunctionCall1(numeric_float4, PG_GETARG_DATUM(1)))

#define TRANSITION(cname, name, routine, resumes, read_x) \
	PG_FUNCTION_INFO_V1(cname); \
	Datum cname(PG_FUNCTION_ARGS) \
	{ \
		static const Aggregate aggregate = {name, routine, resumes}; \
		bool xNull = PG_ARGISNULL(1); \
		return take_row(fcinfo, &aggregate, xNull, xNull ? 0.0f : read_x()); \
	}

/* Each aggregate in each form (from x and period; resumed from a state),
 * for each type of x. */
#define AGGREGATE(prefix, name, routine, type, read_x) \
	TRANSITION(prefix##_##type##_step, name, routine, false, read_x) \
	TRANSITION(prefix##_##type##_resume_step, name, routine, true, read_x)

#define EVERY_TYPE(prefix, name, routine) \
	AGGREGATE(prefix, name, routine, real, X_REAL) \
	AGGREGATE(prefix, name, routine, double, X_DOUBLE) \
	AGGREGATE(prefix, name, routine, integer, X_INTEGER) \
	AGGREGATE(prefix, name, routine, bigint, X_BIGINT) \
	AGGREGATE(prefix, name, routine, numeric, X_NUMERIC)

EVERY_TYPE(twopole_supersmoother, "supersmoother", TWOPOLE_SUPER_SMOOTHER)
EVERY_TYPE(twopole_highpass, "highpass", TWOPOLE_HIGHPASS)
EVERY_TYPE(twopole_supersmoother_state, "supersmoother_state", TWOPOLE_SUPER_SMOOTHER)
EVERY_TYPE(twopole_highpass_state, "highpass_state", TWOPOLE_HIGHPASS)

/* The output at the frame's last row: NULL where that row's x is NULL. */
PG_FUNCTION_INFO_V1(twopole_output);
Datum
twopole_output(PG_FUNCTION_ARGS)
{
	const Filter *filter;

	if (!AggCheckCallContext(fcinfo, NULL))
		ereport(ERROR,
				(errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
				 errmsg("twopole_output: called outside an aggregate")));
	filter = (const Filter *) PG_GETARG_POINTER(0);
	if (filter->outputNull)
		PG_RETURN_NULL();
	PG_RETURN_FLOAT4(filter->output);
}

/* The saved state after the frame's last row (a NULL x leaves it as it was). */
PG_FUNCTION_INFO_V1(twopole_saved);
Datum
twopole_saved(PG_FUNCTION_ARGS)
{
	const Filter *filter;
	bytea	   *saved;

	if (!AggCheckCallContext(fcinfo, NULL))
		ereport(ERROR,
				(errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
				 errmsg("twopole_saved: called outside an aggregate")));
	filter = (const Filter *) PG_GETARG_POINTER(0);
	saved = (bytea *) palloc(VARHDRSZ + TWOPOLE_SAVED_SIZE);
	SET_VARSIZE(saved, VARHDRSZ + TWOPOLE_SAVED_SIZE);
	TwoPoleSave(&filter->state, (unsigned char *) VARDATA(saved));
	PG_RETURN_BYTEA_P(saved);
}
