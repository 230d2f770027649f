// RNDatabase: SQLite databases in the application's folders. Every method takes one options
// object and two callbacks; the panel wraps each call in a promise that resolves with the
// success answer and rejects with the error answer, so that errors show as errors.
function call(method, options) {
  return new Promise(function (resolve, reject) {
    modules.RNDatabase[method](options, resolve, function (answer) {
      reject(Object.assign(new Error(typeof answer === 'string' ? answer : JSON.stringify(answer)), { code: 'DB_ERROR' }));
    });
  });
}

function params(text) {
  var trimmed = text.trim();
  if (trimmed === '') return [];
  var parsed = JSON.parse(trimmed);
  return Array.isArray(parsed) ? parsed : [parsed];
}

function openOptions(inputs) {
  var options = { name: inputs.name };
  if (inputs.location.trim() !== '') options.dblocation = inputs.location.trim();
  if (inputs.asset.trim() !== '') options.assetFilename = inputs.asset.trim();
  if (inputs.readOnly.trim() === 'yes') options.readOnly = true;
  return options;
}

// Statements of the batch: one a line.
function executes(inputs) {
  return inputs.batch.split('\n').map(function (line) { return line.trim(); })
    .filter(function (line) { return line.length > 0; })
    .map(function (sql, index) { return { qid: index + 1, sql: sql, params: [] }; });
}

export default {
  title: 'Database',
  inputs: [
    { name: 'name', label: 'Database name', value: 'demo.db' },
    { name: 'location', label: 'Location (docs, libs, nosync, shared; empty: nosync)', value: '' },
    { name: 'asset', label: 'Asset file ("1", "~seed/app.db", a Documents path; empty: none)', value: '' },
    { name: 'readOnly', label: 'Read-only asset in place (yes/no)', value: 'no' },
    { name: 'sql', label: 'SQL statement', value: "SELECT name, note FROM notes WHERE note REGEXP ?" },
    { name: 'params', label: 'Parameters (JSON list)', value: '["^h"]' },
    {
      name: 'batch',
      label: 'Batch (one statement a line)',
      value: "CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY, name TEXT, note TEXT, data BLOB)\n" +
        "INSERT INTO notes(name, note, data) VALUES ('first', 'hello', x'cafe')\n" +
        "INSERT INTO missing VALUES (1)\n" +
        "INSERT INTO notes(name, note) VALUES ('second', 'world')",
    },
    { name: 'other', label: 'Other open database to attach', value: 'other.db' },
    { name: 'alias', label: 'Attach as', value: 'other' },
  ],
  actions: [
    { label: 'open(options)', run: function (inputs) { return call('open', openOptions(inputs)); } },
    {
      label: 'executeStatement(sql, params)',
      run: function (inputs) {
        return call('executeStatement', { dbargs: { dbname: inputs.name }, ex: { sql: inputs.sql, params: params(inputs.params) } });
      },
    },
    {
      label: 'executeStatementInBackground(sql, params)',
      run: function (inputs) {
        return call('executeStatementInBackground',
          { dbargs: { dbname: inputs.name }, ex: { sql: inputs.sql, params: params(inputs.params) } });
      },
    },
    {
      label: 'executeBatch(lines)',
      run: function (inputs) {
        return call('executeBatch', { dbargs: { dbname: inputs.name }, executes: executes(inputs) });
      },
    },
    {
      label: 'executeBatchInBackground(lines)',
      run: function (inputs) {
        return call('executeBatchInBackground', { dbargs: { dbname: inputs.name }, executes: executes(inputs) });
      },
    },
    {
      label: 'attach(other as alias)',
      run: function (inputs) {
        return call('attach', { path: inputs.name, dbName: inputs.other, dbAlias: inputs.alias });
      },
    },
    { label: 'close()', run: function (inputs) { return call('close', { path: inputs.name }); } },
    {
      label: 'delete()',
      run: function (inputs) {
        var options = { path: inputs.name };
        if (inputs.location.trim() !== '') options.dblocation = inputs.location.trim();
        return call('delete', options);
      },
    },
    { label: 'echo(name)', run: function (inputs) { return call('echo', { value: inputs.name }); } },
  ],
};
