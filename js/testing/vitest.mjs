// An app's vitest settings for fernwick/testing (vitest.config.mjs: `export { default } from
// 'fernwick/testing/vitest';`): React and the library resolve to the tool's own copies, as the
// build's aliases make them, vitest itself to the app's, an imported image, font, JSON or text
// file gives what it gives in the bundle (assets.mjs), and the native side in memory is in place
// before each test file's modules run.
import { fileURLToPath } from 'node:url';
import { moduleInNode } from '../cli/assets.mjs';
import { aliases } from '../cli/paths.mjs';

const exact = (name) => new RegExp('^' + name.replace(/[-/\\^$*+?.()|[\]{}]/g, '\\$&') + '(?=/|$)');

export default {
  resolve: {
    // `fernwick` alone: its subpaths (fernwick/testing) are the package's own exports.
    alias: Object.entries(aliases()).map(([name, path]) => ({ find: name === 'fernwick' ? /^fernwick$/ : exact(name), replacement: path })),
    dedupe: ['vitest'],
  },
  plugins: [{
    name: 'fernwick-imported-files',
    enforce: 'pre',
    load(id) {
      const path = id.split('?')[0];
      // JSON is vite's own: it reads it as data already, and would read our module as JSON.
      return path.includes('/node_modules/') || path.endsWith('.json') ? null : moduleInNode(path);
    },
  }],
  test: {
    setupFiles: [fileURLToPath(new URL('./environment.mjs', import.meta.url))],
  },
};
