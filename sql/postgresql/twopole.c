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

#include "catalog/pg_type_d.h"
#include "fmgr.h"
#include "funcapi.h"
#include "access/htup_details.h"
#include "nodes/execnodes.h"
#include "nodes/parsenodes.h"
#include "utils/builtins.h"

#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "twopole_stream.h"

PG_MODULE_MAGIC;

/* A version-2 state whose checksum does not match.  Its status is fixed by
 * the saved layout; named here by value so that the extension also builds
 * against a twopole_stream.h from before the code was added. */
#define SAVED_CHECKSUM_STATUS 7

/* The transition state: one filter running through a frame. */
typedef struct Filter
{
	TwoPoleState state;
	double		period;			/* the first row's period, checked on every row */
	bool		periodNumeric;	/* ... given as numeric (checked exactly, as such) */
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

/* A numeric period as a message shows it: its first 40 characters, enough
 * to tell a 20.000000000000001 from a 20. */
static const char *
shown_period(const char *text)
{
	return strlen(text) <= 40 ? text : psprintf("%.40s...", text);
}

static void
report_fraction(const Aggregate *aggregate, const char *shown)
{
	ereport(ERROR,
			(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
			 errmsg("%s: period: must be a whole number, got %s", aggregate->name, shown)));
}

static void
report_period_range(const Aggregate *aggregate, const char *shown)
{
	ereport(ERROR,
			(errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
			 errmsg("%s: period: must be a whole number from -2147483648 to 2147483647, got %s",
					aggregate->name, shown)));
}

/*
 * A numeric period, checked as the exact decimal it is: 20.000000000000001
 * is no whole number, though the nearest double is 20.  numeric_out writes
 * every digit, never an exponent: "-12", "20.000", "NaN", "Infinity".
 */
static int32
numeric_period(const Aggregate *aggregate, Datum numeric)
{
	const char *text = DatumGetCString(DirectFunctionCall1(numeric_out, numeric));
	const char *at = text;
	bool		negative = *at == '-';
	int64		magnitude = 0;

	if (negative)
		at++;
	if (*at < '0' || *at > '9')
		report_fraction(aggregate, shown_period(text));	/* NaN and the infinities */
	for (; *at >= '0' && *at <= '9'; at++)
	{
		if (magnitude <= (int64) PG_INT32_MAX + 1)
			magnitude = magnitude * 10 + (*at - '0');
	}
	if (*at == '.')
	{
		for (at++; *at == '0'; at++)
			;
		if (*at != '\0')
			report_fraction(aggregate, shown_period(text));
	}
	if (magnitude > (negative ? (int64) PG_INT32_MAX + 1 : (int64) PG_INT32_MAX))
		report_period_range(aggregate, shown_period(text));
	return (int32) (negative ? -magnitude : magnitude);
}

/* The period: a whole number in the 32-bit range, never NULL. */
static int32
period_argument(FunctionCallInfo fcinfo, const Aggregate *aggregate, bool numeric)
{
	double		period;

	if (PG_ARGISNULL(2))
		ereport(ERROR,
				(errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
				 errmsg("%s: period: must be a whole number, got NULL", aggregate->name)));
	if (numeric)
		return numeric_period(aggregate, PG_GETARG_DATUM(2));
	period = PG_GETARG_FLOAT8(2);
	/* NaN and the infinities fail the first test. */
	if (!(isfinite(period) && period == floor(period)))
		report_fraction(aggregate, number_text(period));
	if (period < PG_INT32_MIN || period > PG_INT32_MAX)
		report_period_range(aggregate, number_text(period));
	return (int32) period;
}

static const char *
routine_name(int32 routine)
{
	return routine == TWOPOLE_HIGHPASS ? "highpass" : "supersmoother";
}

/* Why TwoPoleLoad refused these bytes, as the fault of a message, with the
 * byte that caused it named. */
static char *
describe_refusal(int status, const unsigned char *bytes, size_t size)
{
	switch (status)
	{
		case TWOPOLE_ERROR_SAVED_SIZE:
			return psprintf("must be %d bytes, got %zu", TWOPOLE_SAVED_SIZE, size);
		case TWOPOLE_ERROR_SAVED_TAG:
			return psprintf("is not a saved twopole state (its first 4 bytes are not \"TPst\")");
		case TWOPOLE_ERROR_SAVED_VERSION:
			return psprintf("has layout version %d, and this extension reads versions up to %d",
							bytes[4] | bytes[5] << 8, TWOPOLE_SAVED_VERSION);
		case TWOPOLE_ERROR_ROUTINE:
			return psprintf("has unknown routine %d (1 is highpass, 2 supersmoother)", bytes[6]);
		case TWOPOLE_ERROR_NAN_POLICY:
			return psprintf("has unknown missing-value policy %d (0 or 1)", bytes[7]);
		case SAVED_CHECKSUM_STATUS:
			return psprintf("is damaged (checksum)");
		default:
			/* TWOPOLE_ERROR_SAVED_FIELD, one code for every field that no
			 * state can hold: the sample count's sign (byte 23,
			 * little-endian), version 1's zero field, or the rest. */
			if (bytes[23] & 0x80)
				return psprintf("has a negative sample count");
			if ((bytes[4] | bytes[5] << 8) == 1 && (bytes[12] | bytes[13] | bytes[14] | bytes[15]) != 0)
				return psprintf("has a reserved field (bytes 12 to 15) that is not zero");
			return psprintf("has fields that do not hold together (its coefficients and gain, "
							"or its kept values and sample count)");
	}
}

static void
report_bad_state(const Aggregate *aggregate, int status, const unsigned char *bytes, size_t size)
{
	ereport(ERROR,
			(errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
			 errmsg("%s: state: %s", aggregate->name, describe_refusal(status, bytes, size))));
}

/* The first row of a frame: a fresh filter, or the state argument's. */
static Filter *
start_filter(FunctionCallInfo fcinfo, const Aggregate *aggregate, MemoryContext context)
{
	/* A period declared numeric (the forms for a decimal period) is read as
	 * one; the same C functions serve both declarations. */
	bool		numeric = get_fn_expr_argtype(fcinfo->flinfo, 2) == NUMERICOID;
	int32		period = period_argument(fcinfo, aggregate, numeric);
	Filter	   *filter = MemoryContextAllocZero(context, sizeof(Filter));

	filter->period = period;
	filter->periodNumeric = numeric;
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

/* The same state argument as the first row's. */
static void
check_state(FunctionCallInfo fcinfo, const Aggregate *aggregate, const Filter *filter)
{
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

/* Every later row: the same period, and the same state argument. */
static void
check_row(FunctionCallInfo fcinfo, const Aggregate *aggregate, const Filter *filter)
{
	/* The quick test for the double precision forms; a numeric period is
	 * read again on each row. */
	bool		samePeriod = !PG_ARGISNULL(2) && !filter->periodNumeric &&
		PG_GETARG_FLOAT8(2) == filter->period;

	if (!samePeriod)
	{
		/* A NULL, a fraction or a period out of range is said as such. */
		int32		period = period_argument(fcinfo, aggregate, filter->periodNumeric);

		if (period != filter->period)
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("%s: period: must be the same on every row of a partition, got %d after %d",
							aggregate->name, period, (int32) filter->period)));
	}
	check_state(fcinfo, aggregate, filter);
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

/*
 * A numeric price rounded once, to nearest, straight from its decimal digits
 * to binary32, as a double is: beyond binary32's range to an infinity, below
 * it to a subnormal or zero (where a cast to real would stop the query).
 * strtof rounds correctly, and the server keeps LC_NUMERIC at "C", so the
 * point is a point; it reads "NaN" and "Infinity" as numeric_out writes them.
 */
static float
numeric_price(Datum numeric)
{
	const char *text = DatumGetCString(DirectFunctionCall1(numeric_out, numeric));

	return strtof(text, NULL);
}

/* x as binary32: real as it is; double precision, integer, bigint and
 * numeric rounded to nearest once (bigint straight from the integer, not
 * through a double, which would round twice above 2^53). */
#define X_REAL() PG_GETARG_FLOAT4(1)
#define X_DOUBLE() ((float) PG_GETARG_FLOAT8(1))
#define X_INTEGER() ((float) PG_GETARG_INT32(1))
#define X_BIGINT() ((float) PG_GETARG_INT64(1))
#define X_NUMERIC() numeric_price(PG_GETARG_DATUM(1))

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

/* "twopole 1.0.0 (portable kernel: one state advanced a row)": the library's
 * version, and the kernel that serves these functions (each row is one
 * TwoPoleAdvance of one state). */
PG_FUNCTION_INFO_V1(twopole_version);
Datum
twopole_version(PG_FUNCTION_ARGS)
{
	PG_RETURN_TEXT_P(cstring_to_text("twopole " TWOPOLE_VERSION " (portable kernel: one state advanced a row)"));
}

/*
 * twopole_state_info(state): the layout version, routine, period,
 * missing-value policy and sample count of a state that TwoPoleLoad takes;
 * for one that it refuses, only why (in `refused`, the other columns NULL),
 * so that a query over a table of states lists the damaged ones rather than
 * stopping at the first.
 */
PG_FUNCTION_INFO_V1(twopole_state_info);
Datum
twopole_state_info(PG_FUNCTION_ARGS)
{
	bytea	   *saved = PG_GETARG_BYTEA_PP(0);
	const unsigned char *bytes = (const unsigned char *) VARDATA_ANY(saved);
	size_t		size = VARSIZE_ANY_EXHDR(saved);
	TupleDesc	descriptor;
	Datum		values[6];
	bool		nulls[6] = {true, true, true, true, true, true};
	TwoPoleState state;
	int			status;

	if (get_call_result_type(fcinfo, NULL, &descriptor) != TYPEFUNC_COMPOSITE)
		ereport(ERROR,
				(errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
				 errmsg("twopole_state_info: called where no row can be returned")));
	descriptor = BlessTupleDesc(descriptor);
	status = TwoPoleLoad(&state, bytes, size);
	if (status == TWOPOLE_OK)
	{
		values[0] = Int32GetDatum(bytes[4] | bytes[5] << 8);
		values[1] = CStringGetTextDatum(routine_name(state.routine));
		values[2] = Int32GetDatum(state.period);
		values[3] = CStringGetTextDatum(state.nanPolicy == TWOPOLE_NAN_SKIP ? "skip" : "propagate");
		values[4] = Int64GetDatum(state.samples);
		memset(nulls, false, 5);
	}
	else
	{
		values[5] = CStringGetTextDatum(describe_refusal(status, bytes, size));
		nulls[5] = false;
	}
	PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(descriptor, values, nulls)));
}
