// The loader inside a jsdom window: configuration, the socket and its protocol, the commands,
// replacing itself and unloading. Tarvel's side is played by a plain client on the socket.
'use strict';

const { describe, it, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { spawnSync } = require('child_process');
const { RESOURCES, makeHome, openWindow, loadLoader, connect, until, settle } = require('./helpers');

const TRACKS = [
  { title: 'Song One', artist: 'Band', album: 'Album', cover: '/covers/1.png' },
  { title: 'Song Two', artist: 'Band', album: 'Album', cover: '/covers/2.png' },
];

/** The page's own player, like Qobuz's: an Audio outside the document and session handlers. */
function startPlayer(win, { handlers = true } = {}) {
  const session = win.navigator.mediaSession;
  const audio = new win.Audio();
  const calls = [];
  const player = { audio, calls, index: 0 };
  player.load = (i, autoplay) => {
    player.index = (i + TRACKS.length) % TRACKS.length;
    const t = TRACKS[player.index];
    audio.src = '/tracks/' + player.index + '.flac';
    session.metadata = new win.MediaMetadata({ title: t.title, artist: t.artist, album: t.album, artwork: [{ src: t.cover, sizes: '64x64' }] });
    if (autoplay) audio.play();
  };
  if (handlers) {
    session.setActionHandler('play', () => { calls.push('play'); audio.play(); });
    session.setActionHandler('pause', () => { calls.push('pause'); audio.pause(); });
    session.setActionHandler('nexttrack', () => { calls.push('nexttrack'); player.load(player.index + 1, true); });
    session.setActionHandler('previoustrack', () => { calls.push('previoustrack'); player.load(player.index - 1, true); });
  }
  audio.addEventListener('ended', () => player.load(player.index + 1, true));
  return player;
}

const expectedLine = (overrides = {}) => JSON.stringify({
  type: 'nowPlaying', title: 'Song One', artist: 'Band', album: 'Album',
  artwork: 'http://127.0.0.1:8123/covers/1.png', playing: true, source: 'mediaSession', ...overrides,
});

let home;
let page;
let clients;

async function start({ config, handlers = true, playing = true } = {}) {
  if (config) home.writeConfig(config);
  page = openWindow();
  const { instance } = loadLoader(home);
  const player = startPlayer(page.window, { handlers });
  player.load(0, playing);
  await until(() => instance.socketPath, 'the socket');
  return { instance, player, win: page.window };
}

async function client() {
  const c = await connect(home.socket);
  clients.push(c);
  return c;
}

beforeEach(() => {
  home = makeHome();
  clients = [];
});

afterEach(() => {
  for (const c of clients) c.close();
  if (page) {
    page.window.dispatchEvent(new page.window.Event('unload'));
    page.close();
    page = null;
  }
  home.remove();
});

describe('the socket', () => {
  it('opens sockets/<app name>.sock, owner-only, and sends the exact lines on connect', async () => {
    await start();
    assert.equal(fs.statSync(home.sockets).mode & 0o777, 0o700);
    assert.equal(fs.statSync(home.socket).mode & 0o777, 0o600);
    const c = await client();
    await until(() => c.lines.some((l) => l.includes('nowPlaying')), 'nowPlaying');
    assert.deepEqual(c.lines, [
      '{"type":"log","message":"No config.json; leaving the look alone"}',
      '{"type":"log","message":"Loader started in Qobuz"}',
      JSON.stringify({ type: 'log', message: 'Listening on ' + home.socket }),
      expectedLine(),
    ]);
    assert.equal(c.raw, '', 'every line ends in a line feed');
  });

  it('names the socket after the outermost .app of the bundle', async () => {
    const { bundleNameFrom } = require(home.loader);
    const cases = [
      ['/Applications/Qobuz.app/Contents/MacOS/Qobuz', 'Qobuz'],
      ['/Applications/Qobuz Beta.app/Contents/Frameworks/Qobuz Helper (Renderer).app/Contents/MacOS/Qobuz Helper (Renderer)', 'Qobuz Beta'],
      ['/home/u/Applications/Qobuz.app', 'Qobuz'],
      ['/usr/bin/node', null],
      ['/opt/.app/x', null],
      [undefined, null],
    ];
    for (const [location, name] of cases) assert.equal(bundleNameFrom(location), name, String(location));
    page = openWindow();
    loadLoader(home, path.join(home.home, 'Applications', 'Qobuz Beta.app'));
    await until(() => fs.existsSync(path.join(home.sockets, 'Qobuz Beta.sock')), 'the beta socket');
  });

  it('sends a line on every change and none when nothing changed', async () => {
    const { player, win } = await start();
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    win.navigator.mediaSession.metadata.title = 'Renamed';
    assert.deepEqual(await c.next((m) => m.type === 'nowPlaying'), JSON.parse(expectedLine({ title: 'Renamed' })));
    win.navigator.mediaSession.metadata.artwork = [{ src: 'https://cdn.example.test/big.jpg', sizes: '600x600' }, { src: '/small.jpg', sizes: '50x50' }];
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).artwork, 'https://cdn.example.test/big.jpg');
    player.audio.pause();
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).playing, false);
    win.navigator.mediaSession.metadata = null;
    assert.deepEqual(await c.next((m) => m.type === 'nowPlaying'),
      { type: 'nowPlaying', title: '', artist: '', album: '', artwork: '', playing: false, source: 'media' });
    win.navigator.mediaSession.playbackState = 'paused';
    await settle();
    assert.deepEqual(c.nowPlaying(), [], 'an unchanged record is not sent again');
  });

  it('follows media elements outside the document that the page made before anything played', async () => {
    const { win } = await start({ playing: false });
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying' && !m.playing);
    const other = new win.Audio();
    other.src = '/preview.flac';
    other.play();
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).playing, true);
  });

  it('buffers log lines until a client connects, then sends them to every client', async () => {
    const { instance } = await start();
    const first = await client();
    await first.next((m) => m.type === 'nowPlaying');
    const second = await client();
    await second.next((m) => m.type === 'nowPlaying');
    assert.deepEqual(second.logs(), [], 'the buffer went to the first client only');
    instance.log('hello');
    await first.next((m) => m.type === 'log' && m.message === 'hello');
    await second.next((m) => m.type === 'log' && m.message === 'hello');
  });

  it('takes a client even when reading the page throws as it connects', async () => {
    page = openWindow();
    const win = page.window;
    let hostile = true;
    const metadata = new win.MediaMetadata({ title: 'Song One', artist: 'Band' });
    Object.defineProperty(metadata, 'title', {
      get() {
        if (hostile) throw new Error('hostile title');
        return 'Song One';
      },
    });
    win.navigator.mediaSession.metadata = metadata;
    const { instance } = loadLoader(home);
    await until(() => instance.socketPath, 'the socket');
    const c = await client();
    await c.next((m) => m.type === 'log' && m.message === 'Loader error: hostile title', 'the error');
    assert.equal(c.closed, false);
    hostile = false;
    metadata.artist = 'Other Band';
    const record = await c.next((m) => m.type === 'nowPlaying', 'the track');
    assert.equal(record.title, 'Song One');
    assert.equal(record.artist, 'Other Band');
  });

  it('removes a stale socket file but leaves a live one and a non-socket alone', async () => {
    fs.mkdirSync(home.sockets, { recursive: true });
    // A window that crashed: its socket file stays with nobody behind it.
    const crash = spawnSync(process.execPath, ['-e',
      'require("net").createServer().listen(process.argv[1], () => process.kill(process.pid, "SIGKILL"))', home.socket]);
    assert.equal(crash.signal, 'SIGKILL');
    assert.ok(fs.lstatSync(home.socket).isSocket());
    const { instance } = await start();
    await until(() => instance.socketPath, 'listening');
    const c = await client();
    await c.next((m) => m.type === 'log' && m.message === 'Removed a stale socket');
  });

  it('does not take over a socket that another window answers on', async () => {
    fs.mkdirSync(home.sockets, { recursive: true });
    const other = net.createServer((s) => s.on('error', () => {}).end('other\n'));
    await new Promise((resolve) => other.listen(home.socket, resolve));
    try {
      page = openWindow();
      const { instance } = loadLoader(home);
      await until(() => instance.pendingLogs.some((l) => l.includes('Another window already answers')), 'the refusal');
      assert.equal(instance.server, null);
      const c = await client();
      await until(() => c.lines.includes('other'), 'the other window still answering');
    } finally {
      await new Promise((resolve) => other.close(resolve));
    }
  });

  it('leaves a file that is not a socket alone', async () => {
    fs.mkdirSync(home.sockets, { recursive: true });
    fs.writeFileSync(home.socket, 'keep me');
    page = openWindow();
    const { instance } = loadLoader(home);
    await until(() => instance.pendingLogs.some((l) => l.includes('is not a socket')), 'the report');
    assert.equal(fs.readFileSync(home.socket, 'utf8'), 'keep me');
  });

  it('opens no socket in a sockets directory that is a symbolic link', async () => {
    const elsewhere = path.join(home.home, 'elsewhere');
    fs.mkdirSync(elsewhere);
    fs.symlinkSync(elsewhere, home.sockets);
    page = openWindow();
    const { instance } = loadLoader(home);
    assert.ok(instance.pendingLogs.some((l) => l.includes('Preparing the sockets directory failed')));
    assert.equal(instance.server, null);
    assert.deepEqual(fs.readdirSync(elsewhere), []);
  });

  it('reports a socket path too long for a Unix socket instead of cutting it', async () => {
    home.remove();
    home = makeHome('tarvel-' + 'x'.repeat(80) + '-');
    page = openWindow();
    const { instance } = loadLoader(home);
    const report = instance.pendingLogs.map((l) => JSON.parse(l).message).find((m) => m.startsWith('Socket path too long'));
    assert.ok(report, 'reported');
    assert.ok(report.endsWith(home.socket), report);
    assert.equal(instance.server, null);
    assert.deepEqual(fs.readdirSync(home.sockets), []);
  });
});

describe('the configuration', () => {
  const css = () => page.window.document.getElementById('tarvel-css');
  const fontsStyle = () => page.window.document.getElementById('tarvel-fonts');
  const root = () => page.window.document.documentElement;
  const accent = () => root().style.getPropertyValue('--tarvel-accent');

  it('applies the style sheet, the fonts and the accent while the theme is on', async () => {
    await start({ config: { css: path.join(RESOURCES, 'custom.css'), fonts: path.join(RESOURCES, 'Fonts'), theme: true, accent: '#FF3B30' } });
    assert.equal(css().textContent, fs.readFileSync(path.join(RESOURCES, 'custom.css'), 'utf8'));
    assert.ok(root().classList.contains('tarvel-theme'));
    assert.equal(accent(), '#FF3B30');
    const fontRules = fontsStyle().textContent;
    assert.match(fontRules, /@font-face \{ font-family: "Tarvel Sans"; src: url\("file:\/\/\/.*\/Fonts\/DejaVuSans\.ttf"\) format\("truetype"\); font-weight: 400;/);
    assert.match(fontRules, /DejaVuSans-Bold\.ttf.*font-weight: 700/);
  });

  it('uses FontFace where the window has it', async () => {
    const win = (page = openWindow()).window;
    const added = [];
    win.FontFace = class { constructor(family, source, descriptors) { Object.assign(this, { family, source, descriptors }); } load() { return Promise.resolve(this); } };
    Object.defineProperty(win.document, 'fonts', { configurable: true, value: { add: (f) => added.push(f), delete: (f) => added.splice(added.indexOf(f), 1) } });
    home.writeConfig({ fonts: path.join(RESOURCES, 'Fonts'), theme: true });
    const { instance } = loadLoader(home);
    assert.deepEqual(added.map((f) => [f.family, f.descriptors.weight, f.source.byteLength]), [
      ['Tarvel Sans', '400', fs.statSync(path.join(RESOURCES, 'Fonts', 'DejaVuSans.ttf')).size],
      ['Tarvel Sans', '700', fs.statSync(path.join(RESOURCES, 'Fonts', 'DejaVuSans-Bold.ttf')).size],
    ]);
    assert.equal(fontsStyle(), null, 'no @font-face rules beside FontFace');
    instance.dispose();
    assert.deepEqual(added, [], 'unloading takes the faces back out');
  });

  // The package removed without Uninstall: the copy in the support folder and the tag stay,
  // Tarvel's resources do not. A style sheet missing beside fonts that are there is a
  // fault to report; everything named being gone is Tarvel being gone.
  it('does nothing and logs nothing once the files it names are all gone', async () => {
    const gone = path.join(home.home, 'usr', 'share', 'tarvel');
    const cases = [
      [{ css: path.join(gone, 'custom.css'), fonts: path.join(gone, 'Fonts'), theme: true, accent: '#FF3B30' }, false],
      [{ css: path.join(gone, 'custom.css'), theme: true }, false],
      [{ css: path.join(gone, 'custom.css'), fonts: path.join(RESOURCES, 'Fonts'), theme: true }, true],
      [{ theme: true }, true],
    ];
    for (const [config, runs] of cases) {
      home.writeConfig(config);
      page = openWindow();
      const said = [];
      const { log, error, warn } = console;
      console.log = console.error = console.warn = (...args) => said.push(args.join(' '));
      let instance;
      try {
        ({ instance } = loadLoader(home));
      } finally {
        Object.assign(console, { log, error, warn });
      }
      const what = JSON.stringify(config);
      assert.equal(!!instance, runs, what);
      if (!runs) {
        assert.deepEqual(said, [], what);
        assert.equal(fs.existsSync(home.sockets) && fs.readdirSync(home.sockets).length > 0, false, what);
        assert.equal(root().classList.contains('tarvel-theme'), false, what);
        assert.equal(accent(), '', what);
        assert.equal(globalThis[Symbol.for('tarvel.loader')], undefined, what);
      } else {
        await until(() => instance.socketPath, 'the socket');
      }
      page.window.dispatchEvent(new page.window.Event('unload'));
      page.close();
      page = null;
    }
  });

  it('applies nothing while the theme is off', async () => {
    await start({ config: { css: path.join(RESOURCES, 'custom.css'), fonts: path.join(RESOURCES, 'Fonts'), theme: false, accent: '#FF3B30' } });
    assert.equal(css(), null);
    assert.equal(fontsStyle(), null);
    assert.equal(root().classList.contains('tarvel-theme'), false);
    assert.equal(accent(), '');
  });

  it('skips font entries outside the Fonts folder and reports unreadable files', async () => {
    const fonts = path.join(home.support, 'Fonts');
    fs.mkdirSync(fonts);
    fs.copyFileSync(path.join(RESOURCES, 'Fonts', 'DejaVuSans.ttf'), path.join(fonts, 'Ok.ttf'));
    fs.writeFileSync(path.join(fonts, 'fonts.json'), JSON.stringify({ fonts: [
      { family: 'Ok', file: 'Ok.ttf' },
      { family: 'Up', file: '../loader.ttf' },
      { family: 'Abs', file: '/etc/passwd.ttf' },
      { family: 'Evil"}', file: 'Ok.ttf', weight: '400; color: red' },
    ] }));
    const { instance } = await start({ config: { css: path.join(home.support, 'missing.css'), fonts, theme: true } });
    const rules = fontsStyle().textContent.split('\n');
    assert.equal(rules.length, 2);
    assert.match(rules[1], /^@font-face \{ font-family: "Evil\\22 \}";/);
    assert.doesNotMatch(rules[1], /color: red/);
    const logs = instance.pendingLogs.map((l) => JSON.parse(l).message);
    assert.ok(logs.some((m) => m.startsWith('Reading the style sheet failed: ENOENT')), logs.join('\n'));
    assert.equal(logs.filter((m) => m.includes('outside the Fonts folder')).length, 2);
  });

  it('takes only a #RRGGBB accent, from config.json and from setAccent', async () => {
    const cases = [
      ['#FF3B30', '#FF3B30'], ['#0a84ff', '#0a84ff'], ['red', ''], ['#FFF', ''], ['#GGGGGG', ''],
      ['#FF3B30 ', ''], ['FF3B30', ''], ['#FF3B30;color:red', ''], [12, ''], [null, ''],
    ];
    await start({ config: { css: path.join(RESOURCES, 'custom.css'), theme: true } });
    const c = await client();
    for (const [value, applied] of cases) {
      home.writeConfig({ theme: true, accent: value });
      c.command('reloadStyles');
      await until(() => root().classList.contains('tarvel-theme'), 'reloaded');
      await settle();
      assert.equal(accent(), applied, 'config.json accent ' + JSON.stringify(value));
    }
    home.writeConfig({ theme: true, accent: '#112233' });
    c.command('reloadStyles');
    await until(() => accent() === '#112233', 'the config accent');
    for (const [value, applied] of cases) {
      c.command('setAccent', value);
      await settle();
      assert.equal(accent(), applied || '#112233', 'setAccent ' + JSON.stringify(value) + ' keeps a valid accent otherwise');
      c.command('setAccent', '#112233');
    }
    c.command('setAccent');
    await until(() => accent() === '', 'the theme default');
  });
});

describe('the commands', () => {
  it('plays, pauses and skips through the page’s own handlers', async () => {
    const { player } = await start();
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    c.command('togglePlay');
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).playing, false);
    c.command('togglePlay');
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).playing, true);
    c.command('next');
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).title, 'Song Two');
    c.command('previous');
    assert.equal((await c.next((m) => m.type === 'nowPlaying' && m.title === 'Song One')).playing, true);
    assert.deepEqual(player.calls, ['pause', 'play', 'nexttrack', 'previoustrack']);
  });

  it('falls back to the media element when the page has no handlers', async () => {
    const { player } = await start({ handlers: false });
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    c.command('togglePlay');
    await until(() => player.audio.paused, 'paused');
    c.command('togglePlay');
    await until(() => !player.audio.paused, 'playing');
    player.audio.currentTime = 500;
    c.command('previous');
    await until(() => player.audio.currentTime < 1, 'restarted');
    c.command('next');
    await c.next((m) => m.type === 'nowPlaying' && m.title === 'Song Two', 'the page moving on after the end');
  });

  it('opens the full-screen player when playback starts, only while asked to', async () => {
    const { win } = await start({ playing: false });
    const button = win.document.createElement('button');
    button.setAttribute('aria-label', 'Open full-screen player');
    let clicks = 0;
    button.addEventListener('click', () => clicks++);
    win.document.body.appendChild(button);
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying');
    c.command('togglePlay');
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    assert.equal(clicks, 0);
    c.command('togglePlay');
    await c.next((m) => m.type === 'nowPlaying' && !m.playing);
    c.command('setOpenImmersiveOnPlay', true);
    c.command('togglePlay');
    await c.next((m) => m.type === 'log' && m.message === 'Opened the full-screen player');
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    assert.equal(clicks, 1);
    c.command('setOpenImmersiveOnPlay', false);
    c.command('togglePlay');
    await c.next((m) => m.type === 'nowPlaying' && !m.playing);
    c.command('togglePlay');
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    assert.equal(clicks, 1);
  });

  it('re-reads config.json on reloadStyles', async () => {
    const sheet = path.join(home.support, 'custom.css');
    fs.writeFileSync(sheet, 'body { color: red; }');
    await start({ config: { css: sheet, theme: true } });
    const c = await client();
    const doc = page.window.document;
    assert.equal(doc.getElementById('tarvel-css').textContent, 'body { color: red; }');
    fs.writeFileSync(sheet, 'body { color: blue; }');
    c.command('reloadStyles');
    await until(() => doc.getElementById('tarvel-css').textContent === 'body { color: blue; }', 'the new sheet');
    assert.equal(doc.querySelectorAll('#tarvel-css').length, 1);
    // A file that cannot be parsed leaves the look as it was.
    fs.writeFileSync(path.join(home.support, 'config.json'), '{"css": ');
    c.command('reloadStyles');
    await c.next((m) => m.type === 'log' && m.message.startsWith('Reading config.json failed: '));
    assert.equal(doc.getElementById('tarvel-css').textContent, 'body { color: blue; }');
    home.writeConfig({ css: sheet, theme: false });
    c.command('reloadStyles');
    await until(() => doc.getElementById('tarvel-css') === null, 'the theme switched off');
  });

  it('reloads the window on reload', async () => {
    await start();
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying');
    c.command('reload');
    await until(() => page.jsdomErrors.some((m) => /navigation/.test(m)), 'a navigation');
  });

  it('ignores unknown commands and malformed lines and goes on reading', async () => {
    const { player, instance } = await start();
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying' && m.playing);
    c.send('not json\n\n[1,2]\nnull\n"togglePlay"\n{"command":5}\n{"command":"TogglePlay"}\n{"command":"explode"}\n{"type":"nowPlaying"}\n');
    c.send('{"command":"setOpenImmersiveOnPlay","argument":"yes"}\n{"command":"togg');
    await settle();
    assert.equal(player.audio.paused, false);
    assert.equal(instance.openImmersiveOnPlay, false);
    assert.equal(c.closed, false);
    c.send('lePlay"}\r\n');
    assert.equal((await c.next((m) => m.type === 'nowPlaying')).playing, false, 'a command split over two writes, ending in CR LF');
  });
});

describe('loading and unloading', () => {
  it('replaces itself when loaded twice', async () => {
    const { instance: first, win } = await start({ config: { css: path.join(RESOURCES, 'custom.css'), theme: true } });
    const old = await client();
    await old.next((m) => m.type === 'nowPlaying');
    const { instance: second } = loadLoader(home);
    assert.notEqual(second, first);
    assert.equal(first.disposed, true);
    await until(() => old.closed, 'the old client closed');
    await until(() => second.socketPath, 'the new socket');
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying');
    assert.equal(win.document.querySelectorAll('#tarvel-css').length, 1);
    win.navigator.mediaSession.metadata.title = 'Once';
    await c.next((m) => m.type === 'nowPlaying' && m.title === 'Once');
    await settle();
    assert.deepEqual(c.nowPlaying(), [], 'one hook, one line');
    win.navigator.mediaSession.setActionHandler('nexttrack', () => { win.navigator.mediaSession.metadata.title = 'Skipped'; });
    c.command('next');
    await c.next((m) => m.type === 'nowPlaying' && m.title === 'Skipped', 'handlers registered after the reload are used');
  });

  it('takes everything back on unload', async () => {
    const win = (page = openWindow()).window;
    const proto = win.HTMLMediaElement.prototype;
    const before = {
      play: proto.play,
      metadata: Object.getOwnPropertyDescriptor(win.MediaSession.prototype, 'metadata'),
      title: Object.getOwnPropertyDescriptor(win.MediaMetadata.prototype, 'title'),
    };
    home.writeConfig({ css: path.join(RESOURCES, 'custom.css'), fonts: path.join(RESOURCES, 'Fonts'), theme: true, accent: '#FF3B30' });
    const { instance } = loadLoader(home);
    await until(() => instance.socketPath, 'listening');
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying');
    win.dispatchEvent(new win.Event('unload'));
    await until(() => c.closed, 'the client closed');
    assert.equal(fs.existsSync(home.socket), false, 'socket removed');
    assert.equal(instance.server.listening, false);
    assert.equal(win.document.getElementById('tarvel-css'), null);
    assert.equal(win.document.getElementById('tarvel-fonts'), null);
    assert.equal(win.document.documentElement.style.getPropertyValue('--tarvel-accent'), '');
    assert.equal(proto.play, before.play);
    assert.deepEqual(Object.getOwnPropertyDescriptor(win.MediaSession.prototype, 'metadata'), before.metadata);
    assert.deepEqual(Object.getOwnPropertyDescriptor(win.MediaMetadata.prototype, 'title'), before.title);
    assert.equal(Object.prototype.hasOwnProperty.call(win.navigator.mediaSession, 'setActionHandler'), false);
  });

  it('never throws into the page', async () => {
    const { win } = await start();
    const c = await client();
    await c.next((m) => m.type === 'nowPlaying');
    // The page's own mistakes still reach the page, unchanged.
    assert.throws(() => { win.navigator.mediaSession.metadata = 'nonsense'; }, TypeError);
    assert.throws(() => win.navigator.mediaSession.setActionHandler('bogus', () => {}), TypeError);
    // A handler of the page that throws is reported to Tarvel, not thrown.
    win.navigator.mediaSession.setActionHandler('pause', () => { throw new Error('broken pause'); });
    c.command('togglePlay');
    await c.next((m) => m.type === 'log' && m.message === 'The page’s pause handler failed: broken pause');
    // A window without a media session or media elements still gets a loader.
    page.window.dispatchEvent(new page.window.Event('unload'));
    page.close();
    page = openWindow();
    delete page.window.navigator.mediaSession;
    Object.defineProperty(page.window.navigator, 'mediaSession', { configurable: true, value: undefined });
    const { instance } = loadLoader(home);
    await until(() => instance.socketPath, 'listening');
    const bare = await client();
    await bare.next((m) => m.type === 'nowPlaying' && m.source === '' && m.title === '');
    bare.command('togglePlay');
    await bare.next((m) => m.type === 'log' && m.message === 'Nothing to play or pause');
  });
});
