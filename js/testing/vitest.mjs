// An app's vitest settings for fernwick/testing (vitest.config.mjs: `export { default } from
// 'fernwick/testing/vitest';`): React and the library resolve to the tool's own copies, as the
// build's aliases make them, vitest itself to the app's, and the native side in memory is in place
// before each test file's modules run.
import { fileURLToPath } from 'node:url';
import { aliases } from '../cli/paths.mjs';

const exact = (name) => new RegExp('^' + name.replace(/[-/\\^$*+?.()|[\]{}]/g, '\\$&') + '(?=/|$)');

export default {
  resolve: {
    // `fernwick` alone: its subpaths (fernwick/testing) are the package's own exports.
    alias: Object.entries(aliases()).map(([name, path]) => ({ find: name === 'fernwick' ? /^fernwick$/ : exact(name), replacement: path })),
    dedupe: ['vitest'],
  },
  test: {
    setupFiles: [fileURLToPath(new URL('./environment.mjs', import.meta.url))],
  },
};
