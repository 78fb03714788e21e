// Shared pieces of the loader and stand-in tests: a temporary home with the support folder, a
// jsdom window set up like a Qobuz window, and a line-reading client for the loader's socket.
'use strict';

const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const Module = require('module');

const ROOT = path.resolve(__dirname, '..', '..');
const standinRequire = Module.createRequire(path.join(ROOT, 'standin', 'package.json'));
const { JSDOM, VirtualConsole } = standinRequire('jsdom');
const { installMedia } = require(path.join(ROOT, 'standin', 'runner', 'media.js'));

const LOADER_SOURCE = path.join(ROOT, 'resources', 'loader.js');
const RESOURCES = path.join(ROOT, 'resources');
const LOADER_TAG = '<script id="tarvel-loader">try{require(require(\'path\').join(require(\'os\').homedir(),' +
  '\'Library/Application Support/Tarvel/loader.js\'))}catch(e){console.error(\'[Tarvel] loader failed\',e)}</script>';

/** A fresh home folder with the support folder and a copy of loader.js in it. */
function makeHome(prefix = 'tarvel-loader-') {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const support = path.join(home, 'Library', 'Application Support', 'Tarvel');
  fs.mkdirSync(support, { recursive: true });
  fs.copyFileSync(LOADER_SOURCE, path.join(support, 'loader.js'));
  return {
    home,
    support,
    loader: path.join(support, 'loader.js'),
    sockets: path.join(support, 'sockets'),
    socket: path.join(support, 'sockets', 'Qobuz.sock'),
    writeConfig(config) {
      fs.writeFileSync(path.join(support, 'config.json'), JSON.stringify(config, null, 2));
    },
    remove() {
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

/**
 * A window like a Qobuz window's: a media session and audio that plays on a clock. The
 * loader finds it as `window`, as modules in a window with Node integration do.
 */
function openWindow({ html = '<!DOCTYPE html><html><head></head><body><div id="root"></div></body></html>', trackSeconds = 1000 } = {}) {
  const virtualConsole = new VirtualConsole();
  const jsdomErrors = [];
  virtualConsole.on('jsdomError', (error) => jsdomErrors.push(error.message));
  const dom = new JSDOM(html, { url: 'http://127.0.0.1:8123/app.html', virtualConsole, pretendToBeVisual: true });
  const stopMedia = installMedia(dom.window, { trackSeconds });
  globalThis.window = dom.window;
  return {
    window: dom.window,
    jsdomErrors,
    close() {
      stopMedia();
      dom.window.close();
      if (globalThis.window === dom.window) delete globalThis.window;
    },
  };
}

/** Runs loader.js from the support folder as the loader tag does, afresh each time. */
function loadLoader(home, bundle = path.join(home.home, 'Applications', 'Qobuz.app')) {
  process.env.TARVEL_APP_BUNDLE = bundle;
  delete require.cache[require.resolve(home.loader)];
  return require(home.loader);
}

// The loader mirrors its log lines to the console; the tests read them from the socket.
const consoleLog = console.log;
console.log = (...args) => {
  if (!(typeof args[0] === 'string' && args[0].startsWith('[Tarvel loader] '))) consoleLog(...args);
};

async function until(condition, what = 'condition', timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

/** A client of the loader's socket that collects whole lines. */
function connect(socketPath) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(socketPath);
    const lines = [];
    const received = [];
    let raw = '';
    let closed = false;
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      raw += chunk;
      let end;
      while ((end = raw.indexOf('\n')) !== -1) {
        lines.push(raw.slice(0, end));
        received.push(raw.slice(0, end));
        raw = raw.slice(end + 1);
      }
    });
    socket.on('close', () => { closed = true; });
    socket.on('error', reject);
    socket.on('connect', () => resolve({
      socket,
      lines,
      get closed() { return closed; },
      get raw() { return raw; },
      send(text) { socket.write(text); },
      command(command, argument) {
        const message = argument === undefined ? { command } : { command, argument };
        socket.write(JSON.stringify(message) + '\n');
      },
      /** The lines not yet taken by next(), parsed. */
      messages() { return lines.map((line) => JSON.parse(line)); },
      nowPlaying() { return this.messages().filter((m) => m.type === 'nowPlaying'); },
      /** Every log message received so far, read or not. */
      logs() { return received.map((l) => JSON.parse(l)).filter((m) => m.type === 'log').map((m) => m.message); },
      async next(predicate, what = 'a matching line') {
        let seen = 0;
        const found = await until(() => {
          for (; seen < lines.length; seen++) {
            const message = JSON.parse(lines[seen]);
            if (predicate(message)) {
              lines.splice(0, seen + 1);
              return message;
            }
          }
          return null;
        }, what);
        return found;
      },
      close() { socket.destroy(); },
    }));
  });
}

/** Lets queued callbacks (the loader's coalesced updates, socket writes) run. */
function settle() {
  return new Promise((resolve) => setTimeout(resolve, 20));
}

/**
 * connect(), once the socket listens: its file appears at bind, a moment before the loader
 * listens, and a connection refused in between reached no one; a file not there (yet, or
 * for a moment while a window reloads) is waited for too.
 */
async function connectWhenListening(socketPath, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await connect(socketPath);
    } catch (error) {
      // A window that reloads takes its socket file away a moment before the new one
      // listens: both answers mean "not yet".
      if (!['ECONNREFUSED', 'ENOENT'].includes(error.code) || Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }
}

module.exports = { ROOT, RESOURCES, LOADER_TAG, JSDOM, makeHome, openWindow, loadLoader, connect, connectWhenListening, until, settle };
