// The bundle `fernwick dev` runs, made so that an edited file can be swapped into the running app:
// each of the app's own files (those in its folder, outside node_modules) is a module of its own,
// defined by id (its path in the folder) and run by the small module table of
// js/lib/dev-runtime.js, while the packages it imports (React, fernwick, npm packages) are one
// part loaded once, the refresh runtime ahead of React.
//
//   main.jsbundle   the packages' part, then __fernwickDev.define(id, …) for each file, then
//                   __fernwickDev.start(entry); its map (main.jsbundle.map) is an index map with
//                   one section for each of these parts
//
// After each build, `changes()` tells what differs from the build the running app has: the files
// whose code changed (their modules, as an update script), or why the change needs a full reload.
import { createRequire } from 'node:module';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, join, relative, resolve, sep } from 'node:path';
import { writeAssets } from './assets.mjs';
import { esbuildOptions, relocateSources } from './build.mjs';
import { toolRoot } from './paths.mjs';
import { refreshFooter } from './refresh-transform.mjs';

const esbuild = createRequire(import.meta.url)('esbuild');

const runtimeFile = join(toolRoot, 'lib', 'dev-runtime.js');
// esbuild's own loaders for these, as any build uses them.
const loaders = { '.js': 'js', '.jsx': 'jsx', '.mjs': 'js', '.cjs': 'js', '.ts': 'ts', '.mts': 'ts', '.cts': 'ts', '.tsx': 'tsx' };
const resolving = Symbol('fernwick dev resolves');

function lineCount(text) {
  let lines = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lines++;
  return lines;
}

export function createDevBundler({ folder, entry, out }) {
  folder = resolve(folder);
  const base = esbuildOptions({ entry, out, release: false, folder });
  const isAppFile = (path) => path.startsWith(folder + sep) && !path.includes(`${sep}node_modules${sep}`) && !path.startsWith(out + sep);
  const idOf = (path) => relative(folder, path).split(sep).join('/');
  const entryId = idOf(entry);

  let ids = [entryId]; // the app's files, by id, as far as the last build reached
  let packages = null; // the packages' part: { keys: Set, code, map }
  let running = null; // the build the running app has: Map id → code
  let runningPackages = null; // the packages its packages' part carries
  let updates = 0;
  let latest = null; // the last good build: { modules: Map id → { code, map }, packageKeys: Set }

  // Resolves the app's imports: its own files become stubs that ask the module table, the rest
  // are packages (shared by key, their resolved path).
  function appPlugin(found) {
    return {
      name: 'fernwick-dev-modules',
      setup(build) {
        build.onResolve({ filter: /.*/ }, async (args) => {
          if (args.pluginData === resolving || args.kind === 'entry-point' || !isAppFile(args.importer)) return undefined;
          const result = await build.resolve(args.path, {
            kind: args.kind, importer: args.importer, resolveDir: args.resolveDir, pluginData: resolving, with: args.with,
          });
          // esbuild's own resolution then says what failed, as in any build.
          if (result.errors.length) return undefined;
          if (result.external) return result;
          // The app's data, images and fonts (assets.mjs) are part of the module that imports
          // them: esbuild gives a module of its own no exports when it is not code, and an edit
          // to one is then an edit to its importer.
          if (isAppFile(result.path) && !loaders[extname(result.path)]) return result;
          if (isAppFile(result.path)) {
            found.imports.add(idOf(result.path));
            return { path: result.path, namespace: 'fernwick-app' };
          }
          found.packages.add(result.path);
          return { path: result.path, namespace: 'fernwick-package' };
        });
        build.onLoad({ filter: /.*/, namespace: 'fernwick-app' }, (args) => ({
          contents: `module.exports = __fernwickDev.require(${JSON.stringify(idOf(args.path))});`,
          loader: 'js',
        }));
        build.onLoad({ filter: /.*/, namespace: 'fernwick-package' }, (args) => ({
          contents: `module.exports = __fernwickDev.shared(${JSON.stringify(args.path)});`,
          loader: 'js',
        }));
        build.onLoad({ filter: /\.[cm]?[jt]sx?$/ }, (args) => {
          if (!isAppFile(args.path)) return undefined;
          const text = readFileSync(args.path, 'utf8');
          return { contents: text + refreshFooter(text, args.path), loader: loaders[extname(args.path)] || 'js' };
        });
      },
    };
  }

  // The app's files, each built on its own; again with more entries while imports reach files
  // that were not among them.
  async function buildModules() {
    for (;;) {
      const found = { imports: new Set(), packages: new Set() };
      const entries = ids.filter((id) => existsSync(join(folder, id)));
      const result = await esbuild.build({
        ...base,
        entryPoints: entries.map((id, index) => ({ in: join(folder, id), out: 'm' + index })),
        outfile: undefined,
        outdir: join(out, 'modules'),
        format: 'cjs',
        sourcemap: 'external',
        metafile: true,
        plugins: [appPlugin(found), ...base.plugins],
      });
      const missing = [...found.imports].filter((id) => !entries.includes(id));
      if (missing.length) {
        ids = [...entries, ...missing];
        continue;
      }
      const modules = new Map();
      const byName = new Map(result.outputFiles.map((file) => [file.path, file]));
      entries.forEach((id, index) => {
        const path = join(out, 'modules', 'm' + index + '.js');
        const code = byName.get(path).text;
        const map = JSON.parse(byName.get(path + '.map').text);
        map.sources = relocateSources(map.sources, join(out, 'modules'), folder);
        modules.set(id, { code, map });
      });
      // The files the entry still reaches, for the next build.
      ids = entries;
      writeAssets(result, join(out, 'modules'), out);
      return { modules, packageKeys: found.packages, warnings: result.warnings };
    }
  }

  // The packages' part: the refresh runtime first, then each package the app imports, loaded
  // when the app first asks for it.
  async function buildPackages(keys) {
    const lines = [`require(${JSON.stringify(runtimeFile)});`];
    for (const key of keys) lines.push(`__fernwickDev.share(${JSON.stringify(key)}, () => require(${JSON.stringify(key)}));`);
    const result = await esbuild.build({
      ...base,
      entryPoints: undefined,
      stdin: { contents: lines.join('\n'), resolveDir: folder, sourcefile: 'fernwick-dev-packages.js', loader: 'js' },
      outfile: join(out, 'packages.js'),
      sourcemap: 'external',
      plugins: base.plugins,
    });
    writeAssets(result, out, out);
    const code = result.outputFiles.find((file) => file.path.endsWith('.js')).text;
    const map = JSON.parse(result.outputFiles.find((file) => file.path.endsWith('.map')).text);
    map.sources = relocateSources(map.sources, out, folder);
    return { keys: new Set(keys), code, map };
  }

  const wrapStart = (id) => `__fernwickDev.define(${JSON.stringify(id)}, function (module, exports) {\n`;
  const wrapEnd = '});\n';

  // Writes main.jsbundle and its map from the packages' part and the modules.
  function writeBundle(modules) {
    const parts = [packages.code.endsWith('\n') ? packages.code : packages.code + '\n'];
    const sections = [{ offset: { line: 0, column: 0 }, map: packages.map }];
    let line = lineCount(parts[0]);
    for (const [id, module] of modules) {
      const code = module.code.endsWith('\n') ? module.code : module.code + '\n';
      parts.push(wrapStart(id), code, wrapEnd);
      sections.push({ offset: { line: line + 1, column: 0 }, map: module.map });
      line += 1 + lineCount(code) + 1;
    }
    parts.push(`__fernwickDev.start(${JSON.stringify(entryId)});\n//# sourceMappingURL=main.jsbundle.map\n`);
    writeFileSync(join(out, 'main.jsbundle'), parts.join(''));
    writeFileSync(join(out, 'main.jsbundle.map'), JSON.stringify({ version: 3, file: 'main.jsbundle', sections }));
  }

  return {
    // Builds and writes main.jsbundle; throws esbuild's failure as it is. Resolves with esbuild's
    // warnings.
    async rebuild() {
      const built = await buildModules();
      const needed = [...built.packageKeys].filter((key) => !packages || !packages.keys.has(key));
      if (needed.length) packages = await buildPackages([...(packages ? packages.keys : []), ...needed]);
      latest = built;
      writeBundle(built.modules);
      return built.warnings;
    },

    // Whether the file (relative to the folder) is one of the app's modules in the last build.
    isModule(path) {
      return !!latest && latest.modules.has(path.split(sep).join('/'));
    },

    // The running app now has the last build (it was started or reloaded with main.jsbundle).
    loaded() {
      running = latest && new Map([...latest.modules].map(([id, module]) => [id, module.code]));
      runningPackages = packages && new Set(packages.keys);
    },

    // What takes the running app to the last build: { update: script, url, ids } for the files whose
    // code changed, { reload: why } when only a full reload can, or {} when nothing changed.
    changes() {
      if (!running) return { reload: 'the app has not run this code yet' };
      const changed = [...latest.modules].filter(([id, module]) => running.get(id) !== module.code);
      if (!changed.length) return {};
      const added = [...latest.packageKeys].filter((key) => !runningPackages.has(key));
      if (added.length) return { reload: `a package is imported for the first time: ${relative(folder, added[0])}` };
      // Each file's code in the update, its map's section where the code starts; the map is
      // handed to the host's stack mapper first, under the name the host runs the update with.
      const url = `fernwick-update-${++updates}.js`;
      const body = ['__fernwickDev.update([\n'];
      const sections = [];
      let line = 2;
      for (const [id, module] of changed) {
        const code = module.code.endsWith('\n') ? module.code : module.code + '\n';
        body.push('[', JSON.stringify(id), ', function (module, exports) {\n', code, '}],\n');
        sections.push({ offset: { line: line + 1, column: 0 }, map: module.map });
        line += 1 + lineCount(code) + 1;
      }
      body.push(']);\n');
      const map = JSON.stringify({ version: 3, file: url, sections });
      const script = [`__fernwickMapStack.addSourceMap(${JSON.stringify(url)}, ${JSON.stringify(map)});\n`, ...body];
      return { update: script.join(''), url, ids: changed.map(([id]) => id) };
    },
  };

}
