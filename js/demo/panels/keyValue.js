// KeyValueStore: the script's own small named values. Every method answers through one callback;
// the panel wraps each call in a promise, shows the answer and turns reported errors into a
// rejection so that they appear as errors.
function call(method, args) {
  return new Promise(function (resolve) {
    modules.KeyValueStore[method](...args, function () {
      resolve(Array.prototype.slice.call(arguments));
    });
  });
}

// The answer's first value holds the errors (a list, or one error for clear and listKeys).
function settle(answer, result) {
  var errors = answer[0];
  if (errors) {
    var list = Array.isArray(errors) ? errors : [errors];
    throw Object.assign(new Error(list.map(function (e) { return e.message; }).join('\n')), { code: list[0].code || 'KV_ERROR' });
  }
  return result;
}

function keyList(text) {
  return text.split(',').map(function (k) { return k.trim(); }).filter(function (k) { return k.length > 0; });
}

export default {
  title: 'Key-value store',
  inputs: [
    { name: 'key', label: 'Key', value: 'settings' },
    { name: 'value', label: 'Value (merge: a JSON object)', value: '{"theme":"dark","sizes":{"font":13}}' },
    { name: 'keys', label: 'Keys (comma-separated)', value: 'settings, token' },
    { name: 'repeat', label: 'Repeat the value n times (long values)', value: '1' },
  ],
  actions: [
    {
      label: 'setItems([[key, value]])',
      run: function (inputs) {
        var times = Math.max(1, parseInt(inputs.repeat, 10) || 1);
        var value = new Array(times + 1).join(inputs.value);
        return call('setItems', [[[inputs.key, value]]]).then(function (answer) {
          return settle(answer, 'Stored ' + value.length + ' characters under "' + inputs.key + '"');
        });
      },
    },
    {
      label: 'getItems(keys)',
      run: function (inputs) {
        return call('getItems', [keyList(inputs.keys)]).then(function (answer) {
          return settle(answer, answer[1]);
        });
      },
    },
    {
      label: 'mergeItems([[key, value]])',
      run: function (inputs) {
        return call('mergeItems', [[[inputs.key, inputs.value]]]).then(function (answer) {
          settle(answer);
          return call('getItems', [[inputs.key]]).then(function (stored) {
            return 'Now: ' + stored[1][0][1];
          });
        });
      },
    },
    {
      label: 'removeItems(keys)',
      run: function (inputs) {
        return call('removeItems', [keyList(inputs.keys)]).then(function (answer) {
          return settle(answer, 'Removed');
        });
      },
    },
    {
      label: 'listKeys()',
      run: function () {
        return call('listKeys', []).then(function (answer) {
          return settle(answer, answer[1]);
        });
      },
    },
    {
      label: 'clear()',
      run: function () {
        return call('clear', []).then(function (answer) {
          return settle(answer, 'Cleared');
        });
      },
    },
  ],
};
