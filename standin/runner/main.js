// The stand-in Qobuz app's window: serves the bundle's app folder and the covers on the
// loopback interface, loads app.html in jsdom the way the real app's window does (script tags
// run with Node's `require`, a media session, audio that plays), and quits on SIGTERM/SIGINT.
//
//   node main.js BUNDLE.app
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const Module = require('module');
const { JSDOM, VirtualConsole, ResourceLoader } = require('jsdom');
const { installMedia } = require('./media');
const { coverPNG } = require('./covers');

const bundle = path.resolve(process.argv[2] || process.env.TARVEL_APP_BUNDLE || '');
const appDir = path.join(bundle, 'Contents', 'Resources', 'app');
const pagePath = path.join(appDir, 'app.html');
const trackSeconds = Number(process.env.QOBUZ_STANDIN_TRACK_SECONDS) > 0 ? Number(process.env.QOBUZ_STANDIN_TRACK_SECONDS) : 30;

function say(text) {
  process.stdout.write('[Qobuz] ' + text + '\n');
}

function complain(text) {
  process.stderr.write('[Qobuz] ' + text + '\n');
}

const CONTENT_TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.png': 'image/png', '.json': 'application/json' };

/** The app folder's files and /covers/N.png, nothing else. */
function serve(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const cover = /^\/covers\/([1-9][0-9]?)\.png$/.exec(url.pathname);
  if (cover) {
    const body = coverPNG(Number(cover[1]));
    response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': body.length });
    response.end(body);
    return;
  }
  let file;
  try {
    file = path.resolve(appDir, '.' + decodeURIComponent(url.pathname));
  } catch (_) {
    file = null;
  }
  if (!file || !file.startsWith(appDir + path.sep)) {
    response.writeHead(404).end();
    return;
  }
  fs.readFile(file, (error, body) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(body);
  });
}

/**
 * A `require` for one window. Like a fresh renderer, each window loads a module anew the first
 * time it asks for it, so that a reloaded window runs the loader again.
 */
function requireForWindow() {
  const base = Module.createRequire(path.join(appDir, 'index.js'));
  const loaded = new Set();
  const windowRequire = function require(id) {
    if (Module.isBuiltin(id)) return base(id);
    const resolved = base.resolve(id);
    if (!loaded.has(resolved)) {
      delete base.cache[resolved];
      loaded.add(resolved);
    }
    return base(resolved);
  };
  windowRequire.resolve = base.resolve;
  windowRequire.cache = base.cache;
  return windowRequire;
}

let server;
let origin;
let current = null;
let quitting = false;

function openWindow() {
  let html;
  try {
    html = fs.readFileSync(pagePath, 'utf8');
  } catch (error) {
    complain('Can’t read ' + pagePath + ': ' + error.message);
    process.exit(1);
  }
  const virtualConsole = new VirtualConsole();
  const page = (method) => (...args) => {
    const text = args.map((a) => (a instanceof Error ? a.stack || a.message : typeof a === 'string' ? a : JSON.stringify(a))).join(' ');
    (method === 'log' || method === 'info' ? say : complain)('page: ' + text);
  };
  for (const method of ['log', 'info', 'warn', 'error']) virtualConsole.on(method, page(method));
  let win = null;
  virtualConsole.on('jsdomError', (error) => {
    // jsdom cannot navigate; the only navigation the page asks for is location.reload().
    if (/navigation/i.test(error.message)) {
      if (win && current && current.window === win) setImmediate(reloadWindow);
      return;
    }
    complain('page error: ' + (error.stack || error.message));
  });
  let stopMedia = () => {};
  const dom = new JSDOM(html, {
    url: origin + '/app.html',
    runScripts: 'dangerously',
    resources: new ResourceLoader({ userAgent: 'Mozilla/5.0 Qobuz stand-in' }),
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      win = window;
      stopMedia = installMedia(window, { trackSeconds });
      // The real app's windows have Node integration: the page's scripts see `require`, and
      // modules they load see the page's `window`.
      window.require = requireForWindow();
      window.process = process;
      globalThis.window = window;
    },
  });
  current = { dom, window: dom.window, stopMedia };
  say('Opened the window (' + (html.includes('tarvel-loader') ? 'with' : 'without') + ' the Tarvel loader tag)');
}

function closeWindow() {
  if (!current) return;
  const { window, stopMedia } = current;
  current = null;
  try {
    window.dispatchEvent(new window.Event('pagehide'));
    window.dispatchEvent(new window.Event('unload'));
  } catch (error) {
    complain('unload failed: ' + error.message);
  }
  stopMedia();
  window.close();
  if (globalThis.window === window) delete globalThis.window;
}

function reloadWindow() {
  if (quitting) return;
  say('Reloading the window');
  closeWindow();
  openWindow();
}

function quit(signal) {
  if (quitting) return;
  quitting = true;
  say('Quitting on ' + signal);
  closeWindow();
  server.close();
  process.exit(0);
}

process.on('SIGTERM', () => quit('SIGTERM'));
process.on('SIGINT', () => quit('SIGINT'));

if (!fs.existsSync(pagePath)) {
  complain('No page at ' + pagePath);
  process.exit(1);
}
server = http.createServer(serve);
server.listen(0, '127.0.0.1', () => {
  origin = 'http://127.0.0.1:' + server.address().port;
  say('Serving the app and its covers on ' + origin);
  openWindow();
});
