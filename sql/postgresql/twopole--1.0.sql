-- twopole 1.0: Highpass and SuperSmoother over a window's rows, in the
-- window's ORDER BY order, with the bits of the library's C routines.
--
--   supersmoother(x, period), highpass(x, period)       the output, real
--   supersmoother(x, period, state), highpass(...)      the same, resumed
--   supersmoother_state(x, period[, state]), highpass_state(...)
--                                                       the saved state, bytea
--
-- Each is an aggregate: with OVER (...) it gives each row the filter over
-- that row's frame; without, the output (or state) after the last row.  x
-- is real, double precision, integer, bigint or numeric, rounded once to
-- binary32; period is a whole number, the same on every row.  The
-- transition functions are not STRICT: a NULL x gives a NULL output and
-- leaves the filter as it was, which STRICT would not give (it would keep
-- the previous row's output).  The final functions are STRICT: an empty
-- frame has no filter, and gives NULL.  Nothing here is SECURITY DEFINER,
-- and all of it is PARALLEL SAFE: no function keeps anything between calls
-- but the aggregate's own state.

\echo Use "CREATE EXTENSION twopole" to load this file. \quit

CREATE FUNCTION twopole_output(internal) RETURNS real
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION twopole_saved(internal) RETURNS bytea
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- supersmoother: SuperSmoother, the output at each row.
CREATE FUNCTION twopole_supersmoother_real_step(internal, real, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x real, period double precision) (
    SFUNC = twopole_supersmoother_real_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_real_resume_step(internal, real, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x real, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_real_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_double_step(internal, double precision, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x double precision, period double precision) (
    SFUNC = twopole_supersmoother_double_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_double_resume_step(internal, double precision, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x double precision, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_double_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_integer_step(internal, integer, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x integer, period double precision) (
    SFUNC = twopole_supersmoother_integer_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_integer_resume_step(internal, integer, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x integer, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_integer_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_bigint_step(internal, bigint, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x bigint, period double precision) (
    SFUNC = twopole_supersmoother_bigint_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_bigint_resume_step(internal, bigint, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x bigint, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_numeric_step(internal, numeric, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x numeric, period double precision) (
    SFUNC = twopole_supersmoother_numeric_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_numeric_resume_step(internal, numeric, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x numeric, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);

-- highpass: Highpass, the output at each row.
CREATE FUNCTION twopole_highpass_real_step(internal, real, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x real, period double precision) (
    SFUNC = twopole_highpass_real_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_real_resume_step(internal, real, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x real, period double precision, state bytea) (
    SFUNC = twopole_highpass_real_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_double_step(internal, double precision, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x double precision, period double precision) (
    SFUNC = twopole_highpass_double_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_double_resume_step(internal, double precision, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x double precision, period double precision, state bytea) (
    SFUNC = twopole_highpass_double_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_integer_step(internal, integer, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x integer, period double precision) (
    SFUNC = twopole_highpass_integer_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_integer_resume_step(internal, integer, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x integer, period double precision, state bytea) (
    SFUNC = twopole_highpass_integer_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_bigint_step(internal, bigint, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x bigint, period double precision) (
    SFUNC = twopole_highpass_bigint_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_bigint_resume_step(internal, bigint, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x bigint, period double precision, state bytea) (
    SFUNC = twopole_highpass_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_numeric_step(internal, numeric, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x numeric, period double precision) (
    SFUNC = twopole_highpass_numeric_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_numeric_resume_step(internal, numeric, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x numeric, period double precision, state bytea) (
    SFUNC = twopole_highpass_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);

-- supersmoother_state: SuperSmoother, the saved state (64 bytes) after each row.
CREATE FUNCTION twopole_supersmoother_state_real_step(internal, real, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x real, period double precision) (
    SFUNC = twopole_supersmoother_state_real_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_real_resume_step(internal, real, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x real, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_state_real_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_double_step(internal, double precision, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x double precision, period double precision) (
    SFUNC = twopole_supersmoother_state_double_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_double_resume_step(internal, double precision, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x double precision, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_state_double_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_integer_step(internal, integer, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x integer, period double precision) (
    SFUNC = twopole_supersmoother_state_integer_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_integer_resume_step(internal, integer, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x integer, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_state_integer_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_bigint_step(internal, bigint, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x bigint, period double precision) (
    SFUNC = twopole_supersmoother_state_bigint_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_bigint_resume_step(internal, bigint, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x bigint, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_state_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_numeric_step(internal, numeric, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x numeric, period double precision) (
    SFUNC = twopole_supersmoother_state_numeric_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_numeric_resume_step(internal, numeric, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x numeric, period double precision, state bytea) (
    SFUNC = twopole_supersmoother_state_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);

-- highpass_state: Highpass, the saved state (64 bytes) after each row.
CREATE FUNCTION twopole_highpass_state_real_step(internal, real, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x real, period double precision) (
    SFUNC = twopole_highpass_state_real_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_real_resume_step(internal, real, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x real, period double precision, state bytea) (
    SFUNC = twopole_highpass_state_real_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_double_step(internal, double precision, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x double precision, period double precision) (
    SFUNC = twopole_highpass_state_double_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_double_resume_step(internal, double precision, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x double precision, period double precision, state bytea) (
    SFUNC = twopole_highpass_state_double_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_integer_step(internal, integer, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x integer, period double precision) (
    SFUNC = twopole_highpass_state_integer_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_integer_resume_step(internal, integer, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x integer, period double precision, state bytea) (
    SFUNC = twopole_highpass_state_integer_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_bigint_step(internal, bigint, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x bigint, period double precision) (
    SFUNC = twopole_highpass_state_bigint_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_bigint_resume_step(internal, bigint, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x bigint, period double precision, state bytea) (
    SFUNC = twopole_highpass_state_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_numeric_step(internal, numeric, double precision) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x numeric, period double precision) (
    SFUNC = twopole_highpass_state_numeric_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_numeric_resume_step(internal, numeric, double precision, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x numeric, period double precision, state bytea) (
    SFUNC = twopole_highpass_state_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
