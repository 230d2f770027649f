// An npm HTTP client that runs on XMLHttpRequest (axios, unmodified), bundled by esbuild for a
// browser. The test calls axiosRequests(base) and compares what it answers.
import axios from 'axios';

globalThis.axiosRequests = async function axiosRequests(base) {
  const client = axios.create({ baseURL: base, adapter: 'xhr', timeout: 5000 });
  const results = [];
  const got = await client.get('/echo', { params: { q: 'a b' }, headers: { 'X-Test': 'yes' } });
  results.push(`${got.status} ${got.data.method} ${got.data.path} ${got.data.headers.find((h) => h[0] === 'x-test')[1]}`);
  const posted = await client.post('/echo', { hello: 'world' });
  results.push(`${posted.data.method} ${posted.data.headers.find((h) => h[0] === 'content-type')[1]} ${atob(posted.data.body)}`);
  try {
    await client.get('/status/404');
    results.push('404 resolved');
  } catch (error) {
    results.push(`${error.response.status} ${error.response.data}`);
  }
  const bytes = await client.get('/bytes/1000', { responseType: 'arraybuffer' });
  results.push(`${bytes.data.byteLength} ${new Uint8Array(bytes.data)[255]}`);
  const progress = [];
  await client.put('/echo', new Uint8Array(300000), { onUploadProgress: (event) => progress.push(event.loaded) });
  results.push(`upload ${progress.length > 0} ${progress[progress.length - 1]}`);
  try {
    await client.get('/hang', { timeout: 100 });
    results.push('no timeout');
  } catch (error) {
    results.push(error.code);
  }
  return results.join('|');
};
