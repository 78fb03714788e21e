// The stand-in Qobuz app end to end: its executable, started from a bundle whose app.html
// carries the loader tag, runs the loader, plays its playlist and answers on the socket.
'use strict';

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { spawn } = require('child_process');
const { RESOURCES, LOADER_TAG, makeHome, connectWhenListening, until } = require('./helpers');

const BUNDLE = process.env.TARVEL_STANDIN_BUNDLE || path.resolve(__dirname, '..', '..', 'build', 'standin', 'Qobuz.app');

function fetchStatus(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (response) => {
      response.resume();
      response.on('end', () => resolve([response.statusCode, response.headers['content-type']]));
    }).on('error', reject);
  });
}

describe('the stand-in Qobuz app', () => {
  let home;
  let app;
  let child;
  let output = '';
  let exit;

  before(async () => {
    home = makeHome('tarvel-standin-');
    app = path.join(home.home, 'Applications', 'Qobuz.app');
    fs.mkdirSync(path.dirname(app), { recursive: true });
    fs.cpSync(BUNDLE, app, { recursive: true, verbatimSymlinks: true });
    const page = path.join(app, 'Contents', 'Resources', 'app', 'app.html');
    const html = fs.readFileSync(page, 'utf8');
    const anchor = '<script src="/bundle.js"></script>';
    assert.ok(html.includes('    ' + anchor), 'the page has the anchor, indented by four spaces');
    fs.writeFileSync(page, html.replace(anchor, LOADER_TAG + '\n    ' + anchor));
    home.writeConfig({ css: path.join(RESOURCES, 'custom.css'), fonts: path.join(RESOURCES, 'Fonts'), theme: true, accent: '#FF3B30' });
    child = spawn(path.join(app, 'Contents', 'MacOS', 'Qobuz'), [], {
      env: { ...process.env, HOME: home.home, TARVEL_APP_BUNDLE: '', QOBUZ_STANDIN_TRACK_SECONDS: '600' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    exit = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    await until(() => fs.existsSync(home.socket), 'the stand-in’s socket', 20000).catch((error) => {
      throw new Error(error.message + '\n' + output);
    });
  });

  after(() => {
    if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    if (home) home.remove();
  });

  it('runs as the executable inside the bundle', () => {
    const exe = fs.readlinkSync('/proc/' + child.pid + '/exe');
    assert.equal(exe, fs.realpathSync(path.join(app, 'Contents', 'MacOS', 'Qobuz')));
  });

  it('reports the playing track with an absolute cover address that it serves', async () => {
    const c = await connectWhenListening(home.socket);
    try {
      const first = await c.next((m) => m.type === 'nowPlaying' && m.title !== '', 'the first track');
      assert.match(first.artwork, /^http:\/\/127\.0\.0\.1:\d+\/covers\/1\.png$/);
      assert.deepEqual(first, { type: 'nowPlaying', title: 'Song One', artist: 'Band', album: 'Album', artwork: first.artwork, playing: true, source: 'mediaSession' });
      assert.deepEqual(await fetchStatus(first.artwork), [200, 'image/png']);
      assert.ok(c.logs().includes('Loader started in Qobuz'), c.logs().join('\n'));

      c.command('togglePlay');
      assert.equal((await c.next((m) => m.type === 'nowPlaying')).playing, false);
      c.command('next');
      const second = await c.next((m) => m.type === 'nowPlaying');
      assert.equal(second.title, 'Song Two');
      assert.equal(second.playing, true);
      c.command('previous');
      assert.equal((await c.next((m) => m.type === 'nowPlaying')).title, 'Song One');

      c.command('setOpenImmersiveOnPlay', true);
      c.command('togglePlay');
      await c.next((m) => m.type === 'nowPlaying' && !m.playing);
      c.command('togglePlay');
      await c.next((m) => m.type === 'log' && m.message === 'Opened the full-screen player');
      assert.deepEqual(c.logs().filter((m) => /failed|Ignored|Skipped/.test(m)), [], 'the theme applied cleanly');
    } finally {
      c.close();
    }
    assert.match(output, /page: Playing “Song Two” by Band/);
    await until(() => /page: Opened the full-screen player/.test(output), 'the page’s full-screen player');
  });

  it('runs the loader again when the window reloads', async () => {
    const c = await connectWhenListening(home.socket);
    await c.next((m) => m.type === 'nowPlaying');
    c.command('reload');
    await until(() => c.closed, 'the old window’s socket closing');
    await until(() => fs.existsSync(home.socket), 'the new window’s socket', 15000);
    // The old window's socket file may outlast its server for a moment: a connection made
    // then is dropped without a word, and the new window's socket comes after.
    let again;
    for (;;) {
      again = await connectWhenListening(home.socket);
      await until(() => again.closed || again.lines.length > 0, 'an answer on the socket');
      if (again.lines.length > 0) break;
      await until(() => fs.existsSync(home.socket), 'the new window’s socket', 15000);
    }
    try {
      await again.next((m) => m.type === 'nowPlaying' && m.title === 'Song One' && m.playing, 'the page playing again');
    } finally {
      again.close();
    }
  });

  it('quits on SIGTERM and takes its socket with it', async () => {
    child.kill('SIGTERM');
    assert.deepEqual(await exit, { code: 0, signal: null });
    assert.equal(fs.existsSync(home.socket), false);
    assert.match(output, /Quitting on SIGTERM/);
  });
});
