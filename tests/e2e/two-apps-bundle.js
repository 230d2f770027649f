// One of the two apps of the side-by-side test (run-two-apps-e2e.sh puts its name and the cookie
// server's port in place of __NAME__ and __PORT__): it reads what its store, database and cookie
// jar held before, writes its own name into each, enrols a device key, and logs every answer.
(function () {
  var NAME = '__NAME__';
  var base = 'http://127.0.0.1:__PORT__';
  var h = Fernwick.h;
  var kv = modules.KeyValueStore;
  var db = modules.RNDatabase;
  function log(what, value) { console.log('TWO-APPS ' + NAME + ' ' + what + ' ' + JSON.stringify(value)); }
  function kvCall(method) {
    var args = Array.prototype.slice.call(arguments, 1);
    return new Promise(function (resolve) { kv[method].apply(kv, args.concat([function (errors, value) { resolve(value); }])); });
  }
  function dbCall(method, options) {
    return new Promise(function (resolve, reject) { db[method](options, resolve, reject); });
  }
  function query(sql, params) {
    return dbCall('executeStatement', { dbargs: { dbname: 'probe.db' }, ex: { sql: sql, params: params || [] } });
  }
  function cookies() {
    return fetch(base + '/echo').then(function (response) { return response.text(); });
  }
  async function run() {
    log('kv-before', await kvCall('getItems', ['owner']));
    await kvCall('setItems', [['owner', NAME]]);
    log('kv-keys', await kvCall('listKeys'));
    await dbCall('open', { name: 'probe.db' });
    await query('CREATE TABLE IF NOT EXISTS owners(name TEXT)');
    await query('INSERT INTO owners(name) VALUES (?)', [NAME]);
    var result = await query('SELECT DISTINCT name FROM owners ORDER BY name');
    log('db-names', result.rows.map(function (row) { return row.name; }));
    log('cookie-before', await cookies());
    await fetch(base + '/set?owner=' + NAME);
    log('cookie-after', await cookies());
    try {
      var device = await modules.RNBiometrics.Enroll('ada@example.com');
      log('device', device.PersonDeviceID);
    } catch (error) {
      log('device-error', error.message);
    }
    log('ready', true);
  }
  function App() {
    Fernwick.useEffect(function () { run().catch(function (error) { log('failed', String(error) + ' ' + JSON.stringify(error) + ' ' + (error && error.stack)); }); }, []);
    return h(Fernwick.View, { style: { padding: 24, gap: 12, backgroundColor: NAME === 'Alpha' ? '#f3d9c6' : '#c6dcf3', flexGrow: 1 } },
      h(Fernwick.Text, { style: { fontSize: 40, fontWeight: 'bold' } }, NAME),
      h(Fernwick.Text, null, 'An app of its own: its store, its database, its cookies, its key.'));
  }
  roots.mount('Fernwick', App);
})();
