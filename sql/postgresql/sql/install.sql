-- A database owner who is no superuser installs the extension (it is
-- trusted), at 1.0, and updates it to 1.1; a new installation of 1.1 has
-- the same objects as the updated one.
CREATE ROLE twopole_owner;
SELECT format('ALTER DATABASE %I OWNER TO twopole_owner', current_database()) \gexec
SET ROLE twopole_owner;
SELECT rolsuper FROM pg_roles WHERE rolname = current_user;

CREATE EXTENSION twopole VERSION '1.0';
SELECT extversion, extowner::regrole FROM pg_extension WHERE extname = 'twopole';
SELECT twopole_version();
ALTER EXTENSION twopole UPDATE;
SELECT extversion FROM pg_extension WHERE extname = 'twopole';
-- The library's version and the kernel that serves it (the number itself is
-- checked against the project's in tests/postgresql).
SELECT regexp_replace(twopole_version(), '^twopole [0-9]+\.[0-9]+\.[0-9]+ ', 'twopole N.N.N ');
SELECT supersmoother(x, 4 ORDER BY t), supersmoother(x, 4.0 ORDER BY t)
FROM (VALUES (1, 185.64), (2, 184.25), (3, 181.91)) AS bars(t, x);

CREATE TEMPORARY TABLE updated AS
SELECT pg_describe_object(classid, objid, objsubid) AS object
FROM pg_depend WHERE refobjid = (SELECT oid FROM pg_extension WHERE extname = 'twopole') AND deptype = 'e';
DROP EXTENSION twopole;
CREATE EXTENSION twopole;
SELECT extversion FROM pg_extension WHERE extname = 'twopole';
SELECT count(*) AS objects,
       count(*) FILTER (WHERE object NOT IN (SELECT object FROM updated)) AS only_in_new,
       (SELECT count(*) FROM updated) - count(*) AS only_in_updated
FROM (SELECT pg_describe_object(classid, objid, objsubid) AS object
      FROM pg_depend WHERE refobjid = (SELECT oid FROM pg_extension WHERE extname = 'twopole')
                       AND deptype = 'e') AS new;

DROP EXTENSION twopole;
DROP TABLE updated;
RESET ROLE;
SELECT format('ALTER DATABASE %I OWNER TO CURRENT_USER', current_database()) \gexec
DROP ROLE twopole_owner;
