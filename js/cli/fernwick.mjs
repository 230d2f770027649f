#!/usr/bin/env node
// The tool for Fernwick script authors: create, build, dev, test and package an app.
// Each command loads only its own module, so that a build starts as fast as esbuild allows.
class UsageError extends Error {}

const usage = `usage: fernwick <command> [options]

  create <folder>          a new app from the template, its packages installed offline
  build                    main.jsbundle and its source map into build/ (type check included)
      --release            minified, the map without sources
      --no-typecheck       skip tsc --noEmit
      --entry <file>       the entry file (default: package.json "fernwick.entry", else App.tsx)
      --out <folder>       where the bundle goes (default: build/)
  dev                      build, open the app, reload it in its window on every save
      --no-typecheck       no type check after each rebuild
      --verbose            the app's trace and information lines on the terminal too
                           (they always go to the journal; FERNWICK_VERBOSE=1 does the same)
  test [files…]            the app's *.test.tsx (.ts, .jsx, .mjs) files under Node's test runner
                           with fernwick/testing; tsc --noEmit on their folder's tsconfig.json
      --no-typecheck       skip tsc --noEmit
      --<node option>      passed to Node (--test-name-pattern=…, --watch)
  package                  dist/<app>_<version>_<arch>.deb and a .tar.gz of the same tree
      --no-typecheck       skip tsc --noEmit

Commands other than create work on the app in the current folder (or --project <folder>).`;

// `passOn`: options the tool does not know are Node's (fernwick test), not mistakes.
function parse(argv, passOn = false) {
  const options = { positional: [], typecheck: true, release: false, passed: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--no-typecheck') options.typecheck = false;
    else if (arg === '--release') options.release = true;
    else if (arg === '--verbose') process.env.FERNWICK_VERBOSE = '1';
    else if (arg === '--no-install') options.install = false;
    else if (arg === '--entry' || arg === '--out' || arg === '--project') options[arg.slice(2)] = argv[++i];
    else if (arg === '-h' || arg === '--help') options.help = true;
    else if (arg.startsWith('-') && passOn) options.passed.push(arg);
    else if (arg.startsWith('-')) throw new UsageError(`Unknown option ${arg}\n\n${usage}`);
    else options.positional.push(arg);
  }
  return options;
}

async function main() {
  const [command, ...rest] = process.argv.slice(2);
  const options = parse(rest, command === 'test');
  const folder = options.project ? options.project : process.cwd();
  if (!command || options.help || command === 'help') {
    console.log(usage);
    return 0;
  }
  switch (command) {
  case 'test': {
    const { runTests } = await import('./test.mjs');
    return runTests({ folder, files: options.positional, nodeOptions: options.passed, typecheck: options.typecheck });
  }
  case 'create': {
    if (options.positional.length !== 1) throw new UsageError('usage: fernwick create <folder>');
    const { create } = await import('./create.mjs');
    const made = create(options.positional[0], { install: options.install !== false });
    console.log(`Created ${made.name} in ${made.folder}. Next: cd ${options.positional[0]} && npm run dev`);
    return 0;
  }
  case 'build': {
    const started = Date.now();
    const { build } = await import('./build.mjs');
    const result = await build({ folder, entry: options.entry, out: options.out, release: options.release, typecheck: options.typecheck });
    if (result.warnings) process.stderr.write(result.warnings);
    console.log(`Built ${result.bundle} in ${Date.now() - started} ms`);
    return 0;
  }
  case 'dev': {
    const { dev } = await import('./dev.mjs');
    await dev({ folder, entry: options.entry, out: options.out, typecheck: options.typecheck });
    return null; // runs until the window closes
  }
  case 'package': {
    const { makePackage } = await import('./package.mjs');
    const made = await makePackage({ folder, typecheck: options.typecheck });
    console.log(`Packaged ${made.deb}\n         ${made.tarball}`);
    return 0;
  }
  default:
    console.error(`Unknown command ${command}\n\n${usage}`);
    return 2;
  }
}

main().then(
  (code) => {
    if (code !== null) process.exitCode = code;
  },
  (error) => {
    // The tool's own failures carry a message for the author; anything else shows its stack.
    const known = error instanceof UsageError || error.fernwick === true;
    process.stderr.write((known ? error.message : error.stack || String(error)) + '\n');
    process.exitCode = 1;
  },
);
