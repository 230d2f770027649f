// The workload both sides run, as plain functions of a `sql` object the side provides:
//   sql.batch(executes) -> promise of the batch entries
//   sql.statement(sql, params) -> promise of the statement result
// Shared so that both sides run the same schema, data and statements.
var Workload = {
  schema: 'CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, value REAL, count INTEGER)',
  insert: 'INSERT INTO items(name, value, count) VALUES (?, ?, ?)',
  selectAll: 'SELECT * FROM items',
  selectOne: 'SELECT * FROM items WHERE id = ?',
  // The page cache every side runs with (our service's setting: 16 MB).
  cacheSize: -16000,
  row: function (i) {
    return ['item number ' + i, i * 0.25, i];
  },
  lookupId: function (i, rows) {
    return 1 + ((i * 7919) % rows);
  },
};
if (typeof module !== 'undefined') module.exports = Workload;
