// The two Node peers on the same workload, each in the way its documentation recommends: one
// prepared statement per SQL text, parameters made inside the timed loop, the same page cache as
// ours (cache_size in Workload). Prints one JSON line of milliseconds (medians of ROUNDS rounds):
//   node node-bench.js ROWS LOOKUPS ROUNDS
//   -> {"better": {insertMs, selectMs, lookupMs, sqlite}, "async": {...}}
// better-sqlite3 is synchronous; sqlite3 ("async") answers every call through a callback from its
// worker thread, as our module does.
const path = require('path');
const fs = require('fs');
const os = require('os');
const Workload = require('./workload.js');

const rows = Number(process.argv[2] || 100000);
const lookups = Number(process.argv[3] || 10000);
const rounds = Math.max(1, Number(process.argv[4] || 5));
const median = (list) => list.slice().sort((a, b) => a - b)[list.length >> 1];
const elapsedMs = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const now = () => process.hrtime.bigint();

function runBetter(folder) {
  const Database = require('better-sqlite3');
  const db = new Database(path.join(folder, 'better.db'));
  db.pragma('journal_mode = WAL');
  db.pragma('cache_size = ' + Workload.cacheSize);
  const inserts = [], selects = [], lookupTimes = [];
  for (let round = 0; round < rounds; round++) {
    db.exec('DROP TABLE IF EXISTS items');
    db.exec(Workload.schema);
    const insert = db.prepare(Workload.insert);
    let start = now();
    db.transaction(() => {
      for (let i = 0; i < rows; i++) insert.run(...Workload.row(i));
    })();
    inserts.push(elapsedMs(start));

    const all = db.prepare(Workload.selectAll);
    start = now();
    const everything = all.all();
    selects.push(elapsedMs(start));
    if (everything.length !== rows) throw new Error('rows: ' + everything.length);

    const one = db.prepare(Workload.selectOne);
    start = now();
    let found = 0;
    for (let i = 0; i < lookups; i++) if (one.get(Workload.lookupId(i, rows))) found++;
    lookupTimes.push(elapsedMs(start));
    if (found !== lookups) throw new Error('lookups: ' + found);
  }
  const sqlite = db.prepare('SELECT sqlite_version() AS v').get().v;
  db.close();
  return { insertMs: median(inserts), selectMs: median(selects), lookupMs: median(lookupTimes), sqlite };
}

async function runAsync(folder) {
  const sqlite3 = require('sqlite3');
  const db = await new Promise((resolve, reject) => {
    const opened = new sqlite3.Database(path.join(folder, 'async.db'), (error) => (error ? reject(error) : resolve(opened)));
  });
  const exec = (sql) => new Promise((resolve, reject) => db.exec(sql, (error) => (error ? reject(error) : resolve())));
  const get = (statement, ...params) =>
    new Promise((resolve, reject) => statement.get(...params, (error, row) => (error ? reject(error) : resolve(row))));
  const finalize = (statement) => new Promise((resolve) => statement.finalize(resolve));
  await exec('PRAGMA journal_mode = WAL; PRAGMA cache_size = ' + Workload.cacheSize);
  const inserts = [], selects = [], lookupTimes = [];
  for (let round = 0; round < rounds; round++) {
    await exec('DROP TABLE IF EXISTS items');
    await exec(Workload.schema);
    // The documented way to run many writes in one transaction: under serialize, BEGIN, the
    // statement prepared, run for every row and finalized, then COMMIT, whose callback tells
    // that all are done. (A statement prepared before BEGIN runs on its own queue, ahead of the
    // transaction, and commits every row by itself.)
    let start = now();
    await new Promise((resolve, reject) => {
      db.serialize(() => {
        db.run('BEGIN');
        const insert = db.prepare(Workload.insert);
        for (let i = 0; i < rows; i++) insert.run(...Workload.row(i));
        insert.finalize();
        db.run('COMMIT', (error) => (error ? reject(error) : resolve()));
      });
    });
    inserts.push(elapsedMs(start));

    const all = db.prepare(Workload.selectAll);
    start = now();
    const everything = await new Promise((resolve, reject) => all.all((error, found) => (error ? reject(error) : resolve(found))));
    selects.push(elapsedMs(start));
    await finalize(all);
    if (everything.length !== rows) throw new Error('rows: ' + everything.length);

    const one = db.prepare(Workload.selectOne);
    start = now();
    let found = 0;
    for (let i = 0; i < lookups; i++) if (await get(one, Workload.lookupId(i, rows))) found++;
    lookupTimes.push(elapsedMs(start));
    await finalize(one);
    if (found !== lookups) throw new Error('lookups: ' + found);
  }
  const version = await new Promise((resolve, reject) =>
    db.get('SELECT sqlite_version() AS v', (error, row) => (error ? reject(error) : resolve(row.v))));
  await new Promise((resolve) => db.close(resolve));
  return { insertMs: median(inserts), selectMs: median(selects), lookupMs: median(lookupTimes), sqlite: version };
}

(async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'db-bench-node-'));
  try {
    const better = runBetter(folder);
    const async = await runAsync(folder);
    console.log(JSON.stringify({ better, async }));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
