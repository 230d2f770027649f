// `fernwick package`: a Debian package of the app (the Fernwick executable, the app's release
// bundle with the files it imports and Info.json, a .desktop entry with its icon, AppStream
// metainfo) and a .tar.gz of the same tree, in dist/.
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, resolve } from 'node:path';
import { assetPackages } from './assets.mjs';
import { build, readProject } from './build.mjs';
import { executable } from './paths.mjs';

export class PackageError extends Error {
  fernwick = true;
}

// A desktop entry's string value: backslashes and line breaks escaped.
function desktopValue(text) {
  return String(text).replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r').replace(/\t/g, '\\t');
}

function xml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The Debian packages that hold the shared libraries `files` load, asked of dpkg in one call.
function dependencies(files, extras = []) {
  // Only the libraries each file names itself (NEEDED); theirs come with their packages.
  const libraries = new Set();
  for (const file of files) {
    const needed = new Set();
    for (const match of execFileSync('objdump', ['-p', file], { encoding: 'utf8' }).matchAll(/^\s+NEEDED\s+(\S+)$/gm))
      needed.add(match[1]);
    for (const match of execFileSync('ldd', [file], { encoding: 'utf8' }).matchAll(/^\s+(\S+) => (\/\S+)/gm)) {
      if (needed.has(match[1])) libraries.add(match[2]);
    }
  }
  // dpkg knows a library under one of its paths (/lib or /usr/lib on a merged /usr).
  const candidates = new Set();
  for (const library of libraries) {
    candidates.add(library);
    candidates.add(library.replace(/^\/usr\/lib\//, '/lib/'));
    candidates.add(library.replace(/^\/lib\//, '/usr/lib/'));
  }
  const found = spawnSync('dpkg-query', ['-S', ...candidates], { encoding: 'utf8' });
  const packages = new Set();
  for (const line of found.stdout.split('\n')) {
    const owner = /^([^:\s,]+)(:[^:\s]+)?: \//.exec(line);
    if (owner) packages.add(owner[1]);
  }
  // Qt finds its display plugins at run time: the X11 and Wayland ones are in qt6-qpa-plugins;
  // an .svg window icon or image needs the SVG image plugin of libqt6svg6 (the extras).
  packages.add('qt6-qpa-plugins');
  for (const extra of extras) packages.add(extra);
  return [...packages].sort();
}

export async function makePackage({ folder, typecheck = true }) {
  const project = readProject(folder);
  const pkg = project.pkg;
  const own = pkg.fernwick || {};
  const slug = (pkg.name || 'app').toLowerCase().replace(/[^a-z0-9+.-]+/g, '-');
  // A package is an app of its own: its id names its data, its desktop entry and its icon.
  if (!project.identity)
    throw new PackageError(`A package needs the app's own id: set "fernwick": {"id": "com.example.${slug.replace(/[^a-z0-9]+/g, '_')}"} in package.json (without one the app runs as Fernwick and shares its data)`);
  const { id, name } = project.identity;
  const summary = own.summary || pkg.description || name;
  const version = pkg.version || '0.1.0';
  const app = executable('fernwick');
  if (!app) throw new PackageError('The fernwick executable was not found: build Fernwick (make build) or set FERNWICK_BUILD');

  const out = join(project.out, 'release');
  const built = await build({ folder, out, release: true, typecheck });

  const dist = join(folder, 'dist');
  const stage = join(dist, 'stage');
  rmSync(stage, { recursive: true, force: true });
  const prefix = join(stage, 'usr', 'lib', slug);
  const put = (from, to, mode = 0o644) => {
    mkdirSync(dirname(to), { recursive: true });
    copyFileSync(from, to);
    chmodSync(to, mode);
  };
  // The binaries go in without their debugging sections (a tenth of the size).
  const putBinary = (from, to, mode) => {
    put(from, to, mode);
    execFileSync('strip', ['--strip-debug', to]);
  };
  // The executable finds its resources in ../share/fernwick and its plugins (the picture
  // decoder, printing, the network) in ../lib/fernwick of its own prefix.
  putBinary(app, join(prefix, 'bin', slug), 0o755);
  const binaries = [app];
  for (const name of ['libfernwick_pictures.so', 'libfernwick_print.so', 'libfernwick_net.so']) {
    const plugin = join(dirname(app), name);
    if (existsSync(plugin)) {
      putBinary(plugin, join(prefix, 'lib', 'fernwick', name), 0o644);
      binaries.push(plugin);
    }
  }
  // The window icon lies beside Info.json, which names it.
  for (const file of ['main.jsbundle', 'main.jsbundle.map', 'Info.json', 'icon.svg', 'icon.png']) {
    if (file.startsWith('icon.') && !existsSync(join(built.out, file))) continue;
    put(join(built.out, file), join(prefix, 'share', 'fernwick', file));
  }
  // The files the app imports, where the bundle's imports find them: beside it, under assets/.
  for (const file of built.assets) put(join(built.out, file), join(prefix, 'share', 'fernwick', file));
  mkdirSync(join(stage, 'usr', 'bin'), { recursive: true });
  symlinkSync(`../lib/${slug}/bin/${slug}`, join(stage, 'usr', 'bin', slug));

  const iconSource = project.identity.icon;
  if (!iconSource)
    throw new PackageError(`The icon ${resolve(folder, 'icon.svg')} is missing (an .svg, or a 256×256 .png; "fernwick": {"icon": …} in package.json)`);
  const iconExt = extname(iconSource).toLowerCase();
  const iconFolder = iconExt === '.svg' ? 'scalable' : '256x256';
  put(iconSource, join(stage, 'usr', 'share', 'icons', 'hicolor', iconFolder, 'apps', id + iconExt));

  // StartupWMClass is the instance half of the windows' WM_CLASS, which the host sets to the id.
  const desktop = `[Desktop Entry]
Type=Application
Name=${desktopValue(name)}
Comment=${desktopValue(summary)}
Exec=${slug}
Icon=${id}
StartupWMClass=${id}
Terminal=false
Categories=${own.categories || 'Utility;'}
`;
  mkdirSync(join(stage, 'usr', 'share', 'applications'), { recursive: true });
  writeFileSync(join(stage, 'usr', 'share', 'applications', `${id}.desktop`), desktop);

  const today = new Date().toISOString().slice(0, 10);
  const description = own.description || pkg.description || summary;
  const developer = own.developer || 'The ' + name + ' developers';
  const metainfo = `<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <id>${xml(id)}</id>
  <metadata_license>CC0-1.0</metadata_license>
  <project_license>${xml(pkg.license || 'LicenseRef-proprietary')}</project_license>
  <name>${xml(name)}</name>
  <summary>${xml(summary)}</summary>
  <description>
    <p>${xml(description)}</p>
  </description>
  <developer id="${xml(id.split('.').slice(0, 2).join('.'))}">
    <name>${xml(developer)}</name>
  </developer>
  <launchable type="desktop-id">${xml(id)}.desktop</launchable>
  <provides>
    <binary>${xml(slug)}</binary>
  </provides>
  <content_rating type="oars-1.1"/>
  <releases>
    <release version="${xml(version)}" date="${today}"/>
  </releases>
</component>
`;
  mkdirSync(join(stage, 'usr', 'share', 'metainfo'), { recursive: true });
  writeFileSync(join(stage, 'usr', 'share', 'metainfo', `${id}.metainfo.xml`), metainfo);

  const architecture = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
  const control = `Package: ${slug}
Version: ${version}
Architecture: ${architecture}
Maintainer: ${own.maintainer || developer + ' <nobody@example.com>'}
Depends: ${dependencies(binaries, [...(iconExt === '.svg' ? ['libqt6svg6'] : []), ...assetPackages(built.assets)]).join(', ')}
Section: misc
Priority: optional
Description: ${summary}
 ${description}
`;
  mkdirSync(join(stage, 'DEBIAN'), { recursive: true });
  writeFileSync(join(stage, 'DEBIAN', 'control'), control);

  const deb = join(dist, `${slug}_${version}_${architecture}.deb`);
  execFileSync('dpkg-deb', ['--root-owner-group', '-Zxz', '--build', stage, deb], { stdio: ['ignore', 'ignore', 'inherit'] });
  const tarball = join(dist, `${slug}-${version}-${architecture}.tar.gz`);
  execFileSync('tar', ['--owner=0', '--group=0', '-czf', tarball, '-C', stage, 'usr']);
  return { deb, tarball, stage };
}
