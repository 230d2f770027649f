// better-sqlite3 on the same workload: prints one JSON line of milliseconds.
const path = require('path');
const fs = require('fs');
const os = require('os');
const Database = require('better-sqlite3');
const Workload = require('./workload.js');

const rows = Number(process.argv[2] || 100000);
const lookups = Number(process.argv[3] || 10000);
const rounds = Math.max(1, Number(process.argv[4] || 5));
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'db-bench-node-'));
const db = new Database(path.join(folder, 'bench.db'));
db.pragma('journal_mode = WAL');
const median = (list) => list.slice().sort((a, b) => a - b)[list.length >> 1];
const elapsedMs = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const inserts = [], selects = [], lookupTimes = [];
for (let round = 0; round < rounds; round++) {
  db.exec('DROP TABLE IF EXISTS items');
  db.exec(Workload.schema);
  const insert = db.prepare(Workload.insert);
  let start = process.hrtime.bigint();
  db.transaction(() => {
    for (let i = 0; i < rows; i++) insert.run(...Workload.row(i));
  })();
  inserts.push(elapsedMs(start));

  start = process.hrtime.bigint();
  const all = db.prepare(Workload.selectAll).all();
  selects.push(elapsedMs(start));
  if (all.length !== rows) throw new Error('rows: ' + all.length);

  const one = db.prepare(Workload.selectOne);
  start = process.hrtime.bigint();
  let found = 0;
  for (let i = 0; i < lookups; i++) if (one.get(Workload.lookupId(i, rows))) found++;
  lookupTimes.push(elapsedMs(start));
  if (found !== lookups) throw new Error('lookups: ' + found);
}
const insertMs = median(inserts), selectMs = median(selects), lookupMs = median(lookupTimes);

const sqlite = db.prepare('SELECT sqlite_version() AS v').get().v;
db.close();
fs.rmSync(folder, { recursive: true, force: true });
console.log(JSON.stringify({ insertMs, selectMs, lookupMs, sqlite }));
