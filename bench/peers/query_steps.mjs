// DuckDB's side of query_bench: the same rows (CSV) and the same condition,
// timed inside this process; prints "step seconds" (and "matches n").
//   node query_steps.mjs database.duckdb data.csv threads load
//   node query_steps.mjs database.duckdb data.csv threads count "<where>"
// The count is timed on its second run, the first one bringing the table
// into DuckDB's buffers, as in a session that keeps it open.
import { DuckDBInstance } from '@duckdb/node-api';

const [db, csv, threads, step, where] = process.argv.slice(2);
const inst = await DuckDBInstance.create(db, { threads: String(threads) });
const con = await inst.connect();
const quoted = csv.replaceAll("'", "''");
if (step === 'load') {
  const t0 = process.hrtime.bigint();
  await con.run(`CREATE OR REPLACE TABLE list AS SELECT * FROM read_csv('${quoted}', header = false,
                   delim = '|', columns = {'fname': 'VARCHAR', 'date': 'INTEGER', 'comments': 'VARCHAR',
                                           'bbs': 'VARCHAR'})`);
  console.log(`load ${Number(process.hrtime.bigint() - t0) / 1e9}`);
} else {
  const sql = `SELECT count(*) FROM list WHERE ${where}`;
  await con.run(sql);
  const t0 = process.hrtime.bigint();
  const r = await con.runAndReadAll(sql);
  const t1 = process.hrtime.bigint();
  console.log(`count ${Number(t1 - t0) / 1e9}`);
  console.log(`matches ${Number(r.getRows()[0][0])}`);
}
