-- twopole 1.1: what 1.0 has, and
--
--   twopole_version()                                   the library's version and kernel, text
--   twopole_state_info(state)                           what a saved state holds, or why it
--                                                       is refused, one row
--   supersmoother(x, period numeric[, state]), ...      each aggregate with a numeric period
--
-- A numeric period (20.5, 20.000000000000001) is checked as the decimal it
-- is, where a cast to double precision would first round it to 20.  The
-- numeric forms call the same C functions as the double precision ones,
-- which read the period as its declared type.  A whole-number literal (20)
-- still takes the double precision form, PostgreSQL's preferred type among
-- the numbers.

\echo Use "ALTER EXTENSION twopole UPDATE TO '1.1'" to load this file. \quit

CREATE FUNCTION twopole_version() RETURNS text
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- STRICT: a NULL state has nothing to show, and gives a NULL row.
CREATE FUNCTION twopole_state_info(state bytea,
    OUT version integer, OUT routine text, OUT period integer, OUT nan text, OUT samples bigint,
    OUT refused text)
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;


-- supersmoother with a numeric period.
CREATE FUNCTION twopole_supersmoother_real_step(internal, real, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x real, period numeric) (
    SFUNC = twopole_supersmoother_real_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_real_resume_step(internal, real, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x real, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_real_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_double_step(internal, double precision, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x double precision, period numeric) (
    SFUNC = twopole_supersmoother_double_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_double_resume_step(internal, double precision, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x double precision, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_double_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_integer_step(internal, integer, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x integer, period numeric) (
    SFUNC = twopole_supersmoother_integer_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_integer_resume_step(internal, integer, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x integer, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_integer_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_bigint_step(internal, bigint, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x bigint, period numeric) (
    SFUNC = twopole_supersmoother_bigint_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_bigint_resume_step(internal, bigint, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x bigint, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_numeric_step(internal, numeric, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x numeric, period numeric) (
    SFUNC = twopole_supersmoother_numeric_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_numeric_resume_step(internal, numeric, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother(x numeric, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);

-- highpass with a numeric period.
CREATE FUNCTION twopole_highpass_real_step(internal, real, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x real, period numeric) (
    SFUNC = twopole_highpass_real_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_real_resume_step(internal, real, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x real, period numeric, state bytea) (
    SFUNC = twopole_highpass_real_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_double_step(internal, double precision, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x double precision, period numeric) (
    SFUNC = twopole_highpass_double_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_double_resume_step(internal, double precision, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x double precision, period numeric, state bytea) (
    SFUNC = twopole_highpass_double_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_integer_step(internal, integer, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x integer, period numeric) (
    SFUNC = twopole_highpass_integer_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_integer_resume_step(internal, integer, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x integer, period numeric, state bytea) (
    SFUNC = twopole_highpass_integer_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_bigint_step(internal, bigint, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x bigint, period numeric) (
    SFUNC = twopole_highpass_bigint_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_bigint_resume_step(internal, bigint, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x bigint, period numeric, state bytea) (
    SFUNC = twopole_highpass_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_numeric_step(internal, numeric, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x numeric, period numeric) (
    SFUNC = twopole_highpass_numeric_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_numeric_resume_step(internal, numeric, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass(x numeric, period numeric, state bytea) (
    SFUNC = twopole_highpass_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_output, PARALLEL = SAFE);

-- supersmoother_state with a numeric period.
CREATE FUNCTION twopole_supersmoother_state_real_step(internal, real, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x real, period numeric) (
    SFUNC = twopole_supersmoother_state_real_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_real_resume_step(internal, real, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x real, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_state_real_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_double_step(internal, double precision, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x double precision, period numeric) (
    SFUNC = twopole_supersmoother_state_double_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_double_resume_step(internal, double precision, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x double precision, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_state_double_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_integer_step(internal, integer, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x integer, period numeric) (
    SFUNC = twopole_supersmoother_state_integer_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_integer_resume_step(internal, integer, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x integer, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_state_integer_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_bigint_step(internal, bigint, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x bigint, period numeric) (
    SFUNC = twopole_supersmoother_state_bigint_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_bigint_resume_step(internal, bigint, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x bigint, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_state_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_numeric_step(internal, numeric, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x numeric, period numeric) (
    SFUNC = twopole_supersmoother_state_numeric_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_supersmoother_state_numeric_resume_step(internal, numeric, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE supersmoother_state(x numeric, period numeric, state bytea) (
    SFUNC = twopole_supersmoother_state_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);

-- highpass_state with a numeric period.
CREATE FUNCTION twopole_highpass_state_real_step(internal, real, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x real, period numeric) (
    SFUNC = twopole_highpass_state_real_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_real_resume_step(internal, real, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x real, period numeric, state bytea) (
    SFUNC = twopole_highpass_state_real_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_double_step(internal, double precision, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x double precision, period numeric) (
    SFUNC = twopole_highpass_state_double_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_double_resume_step(internal, double precision, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x double precision, period numeric, state bytea) (
    SFUNC = twopole_highpass_state_double_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_integer_step(internal, integer, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x integer, period numeric) (
    SFUNC = twopole_highpass_state_integer_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_integer_resume_step(internal, integer, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x integer, period numeric, state bytea) (
    SFUNC = twopole_highpass_state_integer_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_bigint_step(internal, bigint, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x bigint, period numeric) (
    SFUNC = twopole_highpass_state_bigint_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_bigint_resume_step(internal, bigint, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x bigint, period numeric, state bytea) (
    SFUNC = twopole_highpass_state_bigint_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_numeric_step(internal, numeric, numeric) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x numeric, period numeric) (
    SFUNC = twopole_highpass_state_numeric_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
CREATE FUNCTION twopole_highpass_state_numeric_resume_step(internal, numeric, numeric, bytea) RETURNS internal
    AS 'MODULE_PATHNAME' LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE AGGREGATE highpass_state(x numeric, period numeric, state bytea) (
    SFUNC = twopole_highpass_state_numeric_resume_step, STYPE = internal, FINALFUNC = twopole_saved, PARALLEL = SAFE);
