// DuckDB's side of dbf_bench: one step on the same rows (CSV), timed inside
// this process; prints "step seconds" (and "matches n" for the count).
//   node duckdb_steps.mjs database.duckdb data.csv threads step
// The load makes the table in the database file; the other steps use it.
// Each step other than the load is timed on its second run (see below).
import { DuckDBInstance } from '@duckdb/node-api';

const [db, csv, threads, step] = process.argv.slice(2);
const inst = await DuckDBInstance.create(db, { threads: String(threads) });
const con = await inst.connect();
const quoted = csv.replaceAll("'", "''");
const sql = {
  load: `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${quoted}', header = false,
           columns = {'fname': 'VARCHAR', 'size': 'VARCHAR', 'date': 'DATE', 'comments': 'VARCHAR',
                      'dt': 'VARCHAR', 'bbs': 'VARCHAR', 'catalog': 'VARCHAR'}, dateformat = '%Y%m%d')`,
  sort: 'CREATE OR REPLACE TEMP TABLE s AS SELECT * FROM t ORDER BY fname',
  count: "SELECT count(*) FROM t WHERE contains(comments, 'modem') AND date >= DATE '1992-01-01'",
  scan: `SELECT sum(length(fname) + length(size) + 8 + length(comments) + length(dt) + length(bbs)
                    + length(catalog)) FROM t`,
}[step];
// The database is opened afresh for each step: one untimed run first brings
// the table into DuckDB's buffers, as in a session that keeps it open.
if (step !== 'load') await con.run(sql);
const t0 = process.hrtime.bigint();
const r = await con.runAndReadAll(sql);
const t1 = process.hrtime.bigint();
console.log(`${step} ${Number(t1 - t0) / 1e9}`);
if (step === 'count') console.log(`matches ${Number(r.getRows()[0][0])}`);
