// DuckDB's side of dbf_bench: the same rows (CSV), each step timed inside
// this process, one line "step seconds" per run.
//   node duckdb_steps.mjs data.csv threads runs
import { DuckDBInstance } from '@duckdb/node-api';

const [csv, threads, runs] = [process.argv[2], process.argv[3], Number(process.argv[4] || 3)];
const inst = await DuckDBInstance.create(':memory:', { threads: String(threads) });
const con = await inst.connect();
const quoted = csv.replaceAll("'", "''");

async function timed(step, sql) {
  const t0 = process.hrtime.bigint();
  const r = await con.runAndReadAll(sql);
  const t1 = process.hrtime.bigint();
  console.log(`${step} ${Number(t1 - t0) / 1e9}`);
  return r;
}

for (let i = 0; i < runs; ++i)
  await timed('load', `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${quoted}', header = false,
    columns = {'fname': 'VARCHAR', 'size': 'VARCHAR', 'date': 'DATE', 'comments': 'VARCHAR', 'dt': 'VARCHAR',
               'bbs': 'VARCHAR', 'catalog': 'VARCHAR'}, dateformat = '%Y%m%d')`);
for (let i = 0; i < runs; ++i) {
  await timed('sort', 'CREATE OR REPLACE TEMP TABLE s AS SELECT * FROM t ORDER BY fname');
  await con.run('DROP TABLE s');
}
let matches = 0;
for (let i = 0; i < runs; ++i) {
  const r = await timed('count', "SELECT count(*) FROM t WHERE contains(comments, 'modem') AND date >= DATE '1992-01-01'");
  matches = Number(r.getRows()[0][0]);
}
console.log(`matches ${matches}`);
for (let i = 0; i < runs; ++i)
  await timed('scan', `SELECT sum(length(fname) + length(size) + 8 + length(comments) + length(dt) + length(bbs)
                       + length(catalog)) FROM t`);
